#pragma once
// One prepared SQLite statement, carried by a query through its jobs on the
// SQL worker thread. Binders and column readers are for the query callbacks.
#include "core/base/types.h"
#include "core/string/string.h"

struct sqlite3_stmt;

class SqlStatement {
public:
    SqlStatement() = default;
    ~SqlStatement();  // finalises the statement
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    sqlite3_stmt* GetHandle() const { return m_pStatement; }
    sqlite3_stmt** GetHandleAddress() { return &m_pStatement; }
    void Finalise();
    // Uses a statement someone else owns (a kept, prepared one); Borrow(null)
    // lets go of it without finalising.
    void Borrow(sqlite3_stmt* statement) { m_pStatement = statement; }

    // Named parameter ("@id") index; 0 when the statement has none.
    int GetParameterIndex(const char* name) const;
    // Binders return SQLite's result code; index 0 binds nothing.
    int BindInt(int index, i32 value);
    int BindInt64(int index, i64 value);
    int BindDouble(int index, f64 value);
    int BindText(int index, const char* text);  // copied by SQLite
    int BindBlob(int index, const void* data, int size);
    int BindNull(int index);
    // By the parameter's name ("@channelId").
    int BindInt64ByName(const char* name, i64 value) { return BindInt64(GetParameterIndex(name), value); }

    // Columns of the current row, 0-based; NULL reads as 0 or null.
    i32 GetInt(int column) const;
    i64 GetInt64(int column) const;
    f32 GetFloat(int column) const;
    f64 GetDouble(int column) const;
    const char* GetText(int column) const;
    const void* GetBlob(int column) const;
    int GetBytes(int column) const;
    // "" for a NULL column.
    const char* GetTextOrEmpty(int column) const {
        const char* text = GetText(column);
        return text ? text : "";
    }
    // The column's bytes when it holds exactly that many, else null.
    const u8* GetBlobOfSize(int column, int size) const {
        return GetBytes(column) == size ? static_cast<const u8*>(GetBlob(column)) : nullptr;
    }
    int GetColumnCount() const;

    // Where an earlier job of the query failed (prepare or bind), the code
    // is kept here and the step reports it instead of running.
    int GetFailure() const { return m_iFailure; }
    void SetFailure(int code) { if (m_iFailure == 0) m_iFailure = code; }
    void ClearFailure() {
        m_iFailure = 0;
        if (m_tError.Length()) m_tError.Assign("");  // a query's step: mostly nothing to clear
    }
    const char* GetErrorText() const { return m_tError.c_str(); }
    void SetErrorText(const char* text) { m_tError.Assign(text ? text : ""); }

private:
    sqlite3_stmt* m_pStatement = nullptr;
    int m_iFailure = 0;
    CFixedString<256> m_tError;
};
