/*
 * Hooks the query repository into the channel databases: Initialise registers OnQueriesOpened as
 * their queries listener, that call loads the statements from the opened connection, and Shutdown
 * takes the listener away again.
 */
#include "channel/data/query_repository.h"

#include "channel/data/channel_databases.h"

const RegistryTypeInfo SQLQueryRepository::kKey{CSqlQueryRepository::kFeatureKey};

SQLQueryRepository::~SQLQueryRepository() = default;

SQLQueryRepository* SQLQueryRepository::FindFeature() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<SQLQueryRepository*>(r->GetFeature(kKey)) : nullptr;
}

void SQLQueryRepository::Initialise(IAllocPool*) {
    m_bInitialised = true;
    if (CChannelDatabases* databases = CChannelDatabases::Find())
        databases->SetQueriesListener(CChannelDatabases::QueriesListener(this, &SQLQueryRepository::OnQueriesOpened));
}

// The empty listener replaces the one bound to this object, so the databases stop calling into it.
void SQLQueryRepository::Shutdown() {
    m_bInitialised = false;
    if (CChannelDatabases* databases = CChannelDatabases::Find())
        databases->SetQueriesListener(CChannelDatabases::QueriesListener());
}

void SQLQueryRepository::OnQueriesOpened(CDatabase* connection, std::atomic<u32>* pending) {
    CSqlQueryRepository::Load(connection, pending);
}
