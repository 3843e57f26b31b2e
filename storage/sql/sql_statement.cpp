/*
 * Wraps the SQLite calls on one statement handle so that each can be made with no handle held:
 * binders then answer SQLITE_MISUSE, column readers zero or null. A caller looks up a parameter's
 * index by name, passes it to a binder, and reads columns while a row is current. An unknown name
 * gives index 0, which binders accept as SQLITE_OK.
 */
#include "storage/sql/sql_statement.h"

#include <sqlite3.h>

SqlStatement::~SqlStatement() { Finalise(); }

// Finalises whatever handle is held, whoever prepared it, so a borrowed one has to be dropped with
// Borrow(nullptr) first.
void SqlStatement::Finalise() {
    if (m_pStatement) {
        sqlite3_finalize(m_pStatement);
        m_pStatement = nullptr;
    }
}

int SqlStatement::GetParameterIndex(const char* name) const {
    return m_pStatement && name ? sqlite3_bind_parameter_index(m_pStatement, name) : 0;
}

int SqlStatement::BindInt(int index, i32 value) {
    // Tested before the index: without a statement the name lookup also gives 0, which would
    // otherwise pass as success.
    if (!m_pStatement) return SQLITE_MISUSE;
    return index ? sqlite3_bind_int(m_pStatement, index, value) : SQLITE_OK;
}

int SqlStatement::BindInt64(int index, i64 value) {
    if (!m_pStatement) return SQLITE_MISUSE;
    return index ? sqlite3_bind_int64(m_pStatement, index, value) : SQLITE_OK;
}

int SqlStatement::BindDouble(int index, f64 value) {
    if (!m_pStatement) return SQLITE_MISUSE;
    return index ? sqlite3_bind_double(m_pStatement, index, value) : SQLITE_OK;
}

int SqlStatement::BindText(int index, const char* text) {
    if (!m_pStatement) return SQLITE_MISUSE;
    if (!index) return SQLITE_OK;
    // Null text binds SQL NULL, not an empty string; -1 lets SQLite measure up to the terminator.
    return text ? sqlite3_bind_text(m_pStatement, index, text, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(m_pStatement, index);
}

int SqlStatement::BindBlob(int index, const void* data, int size) {
    if (!m_pStatement) return SQLITE_MISUSE;
    return index ? sqlite3_bind_blob(m_pStatement, index, data, size, SQLITE_TRANSIENT) : SQLITE_OK;
}

int SqlStatement::BindNull(int index) {
    if (!m_pStatement) return SQLITE_MISUSE;
    return index ? sqlite3_bind_null(m_pStatement, index) : SQLITE_OK;
}

i32 SqlStatement::GetInt(int column) const { return m_pStatement ? sqlite3_column_int(m_pStatement, column) : 0; }
i64 SqlStatement::GetInt64(int column) const { return m_pStatement ? sqlite3_column_int64(m_pStatement, column) : 0; }
f32 SqlStatement::GetFloat(int column) const { return f32(GetDouble(column)); }
f64 SqlStatement::GetDouble(int column) const { return m_pStatement ? sqlite3_column_double(m_pStatement, column) : 0.0; }

// The text belongs to SQLite and lasts only until the next step, reset or finalise.
const char* SqlStatement::GetText(int column) const {
    return m_pStatement ? reinterpret_cast<const char*>(sqlite3_column_text(m_pStatement, column)) : nullptr;
}

const void* SqlStatement::GetBlob(int column) const { return m_pStatement ? sqlite3_column_blob(m_pStatement, column) : nullptr; }
int SqlStatement::GetBytes(int column) const { return m_pStatement ? sqlite3_column_bytes(m_pStatement, column) : 0; }
int SqlStatement::GetColumnCount() const { return m_pStatement ? sqlite3_column_count(m_pStatement) : 0; }
