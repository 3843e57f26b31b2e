#pragma once
// The query repository feature: the stored statements of the channel
// databases, loaded from "/sql/sqlqueries.db" each download cycle when the
// channel databases open it (CChannelDatabases::SetQueriesListener).
#include "core/service/service_registry.h"
#include "game/rules/vanta/stored_statements.h"

#include <atomic>

class CDatabase;

class SQLQueryRepository final : public CSqlQueryRepository, public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "SQLQueryRepositoryRef_featureTypeInfo"
    SQLQueryRepository() = default;
    ~SQLQueryRepository() override;
    static SQLQueryRepository* FindFeature();

    // Registers Load with the channel databases as their queries listener.
    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    // Clears that listener.
    void Shutdown() override;
    // The channel databases' call once the queries database is open
    // (CSqlQueryRepository::Load on that connection).
    void OnQueriesOpened(CDatabase* connection, std::atomic<u32>* pending);
    bool IsInitialised() const { return m_bInitialised; }

private:
    bool m_bInitialised = false;
};
