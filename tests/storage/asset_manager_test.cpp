// Asset records: path normalisation, handler choice and registration, the
// table with colliding keys, and record lifetime.
#include "tests/storage/asset_fixture.h"

#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// Handlers that register one extension each, for the table-size rules.
class CNamedHandler : public CGenericFileHandler {
public:
    // Takes the one extension given. If that is refused, the handler still exists as an object but
    // is not in the table.
    explicit CNamedHandler(const char* ext) : CGenericFileHandler(SNoRegistration{}) {
        CAssetManager::RegisterHandler(this, 1, ext);
    }
};

// Compares addresses, which tells a refused handler from one that is registered under the same
// extension.
bool HandlerRegistered(const CAssetHandler* handler) {
    for (u32 i = 0; i < CAssetManager::GetHandlerCount(); ++i)
        if (CAssetManager::GetHandler(i) == handler) return true;
    return false;
}

}  // namespace

TEST_F(AssetTest, BackslashesAndCapitalsReachTheSameRecord) {
    WriteFile("dir/one.txt", TextBytes("one"));
    WriteFile("dir/two.txt", TextBytes("two"));
    // The table holds no reference: callers keep the records alive.
    Pointer<CAsset> first, again, second;
    Manager().FindAsset("DIR\\ONE.TXT", true, &first);
    EXPECT_EQ(Text(Manager().GetGenericFile("DIR\\ONE.TXT")), "one");
    // With create false this can only find a record, so it proves that the capitalised path made
    // one under the normalised name. first keeps that record alive in between.
    Manager().FindAsset("dir/one.txt", false, &again);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_STREQ(first->GetPath(), "dir/one.txt");

    // The other way round.
    Manager().FindAsset("dir/two.txt", true, &second);
    EXPECT_EQ(Text(Manager().GetGenericFile("dir/two.txt")), "two");
    EXPECT_EQ(Text(Manager().FindGenericFile("Dir\\Two.Txt")), "two");
}

TEST_F(AssetTest, PathsWithoutAnExtensionGetNoHandler) {
    WriteFile("noext", TextBytes("x"));
    WriteFile("trailing.", TextBytes("x"));
    WriteFile("x.unknown", TextBytes("x"));
    // Three ways to have no handler: no dot, nothing after the dot, and an extension nobody
    // registered. The files exist and create is true, so the missing handler is the sole reason
    // for refusal.
    for (const char* path : {"noext", "trailing.", "x.unknown"}) {
        Pointer<CAsset> record;
        EXPECT_FALSE(Manager().FindAsset(path, true, &record)) << path;
        EXPECT_FALSE(record) << path;
        EXPECT_EQ(CAssetManager::ChooseHandler(path), nullptr) << path;
    }
    EXPECT_EQ(CAssetManager::ChooseHandler("a/b.XML"), m_generic.Get());
    // The query is cut off before the extension is taken, so this is "txt" and not "txt?lang=EN".
    EXPECT_EQ(CAssetManager::ChooseHandler("a/b.txt?lang=EN"), m_generic.Get());
}

TEST_F(AssetTest, HandlerRegistrationRules) {
    // An extension another handler holds, in another case, is refused.
    Pointer<CNamedHandler> clash = ResourceRegistry::Instance().Create<CNamedHandler>(nullptr, "XML");
    EXPECT_FALSE(HandlerRegistered(clash.Get()));
    EXPECT_EQ(CAssetManager::ChooseHandler("a.xml"), m_generic.Get());

    // Registering again clashes with itself: still once in the table.
    const u32 before = CAssetManager::GetHandlerCount();
    CGenericFileHandler* generic = m_generic.Get();
    CAssetManager::RegisterHandler(generic, 1, "xml");
    EXPECT_EQ(CAssetManager::GetHandlerCount(), before);

    // The list must have at least as many names as the table has free places. With a larger
    // kMaxHandlers the ASSERT below would stop the test before it drew a wrong conclusion.
    static const char* const kExts[] = {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "h10",
                                        "h11", "h12", "h13", "h14", "h15", "h16", "h17", "h18", "h19", "h20"};
    // Holds the handlers; without it each would be released at once and leave the table again.
    std::vector<Pointer<CNamedHandler>> handlers;
    for (const char* ext : kExts) {
        handlers.push_back(ResourceRegistry::Instance().Create<CNamedHandler>(nullptr, ext));
        if (CAssetManager::GetHandlerCount() == CAssetManager::kMaxHandlers) break;
    }
    ASSERT_EQ(CAssetManager::GetHandlerCount(), CAssetManager::kMaxHandlers);
    Pointer<CNamedHandler> extra = ResourceRegistry::Instance().Create<CNamedHandler>(nullptr, "h21");
    EXPECT_FALSE(HandlerRegistered(extra.Get()));
    // A full table turns the handler away without any effect on look-ups: its extension simply has
    // no handler.
    EXPECT_EQ(CAssetManager::ChooseHandler("x.h21"), nullptr);

    // A handler's final release takes it out of the table.
    handlers.clear();
    EXPECT_EQ(CAssetManager::GetHandlerCount(), before);
}

TEST_F(AssetTest, CollidingKeysNeverReturnAnotherFilesAsset) {
    // Two paths with the same CRC-32.
    ASSERT_EQ(HashName("uablaijhsa.txt").Value(), HashName("pfcxpytzcn.txt").Value());
    WriteFile("uablaijhsa.txt", TextBytes("first"));
    WriteFile("pfcxpytzcn.txt", TextBytes("second"));
    Pointer<CAsset> ra, rb;
    Pointer<CGenericFileContainer> a = Manager().GetGenericFile("uablaijhsa.txt");
    Manager().FindAsset("uablaijhsa.txt", true, &ra);
    // Made while the first record sits in the table under the same key, so the paths must be
    // compared as well as the keys. Creating the record also loads its file: nothing else reads it
    // before its text is asked for below.
    Manager().FindAsset("pfcxpytzcn.txt", true, &rb);
    ASSERT_TRUE(ra && rb);
    EXPECT_NE(ra.Get(), rb.Get());
    EXPECT_EQ(ra->GetKey(), rb->GetKey());
    // The look-ups alternate between the two paths, so a result remembered by key alone from the
    // call before would give the wrong text.
    EXPECT_EQ(Text(Manager().FindGenericFile("pfcxpytzcn.txt")), "second");
    EXPECT_EQ(Text(Manager().FindGenericFile("uablaijhsa.txt")), "first");
    EXPECT_EQ(Text(Manager().FindGenericFile("pfcxpytzcn.txt")), "second");

    // Releasing the first record leaves the second findable.
    a.Reset();
    // The record's last release takes it out of the table, so its path is no longer found although
    // the file is still on disk. Removal by key alone could take out the other record.
    ra.Reset();
    EXPECT_FALSE(Manager().FindGenericFile("uablaijhsa.txt"));
    EXPECT_EQ(Text(Manager().FindGenericFile("pfcxpytzcn.txt")), "second");
}

TEST_F(AssetTest, QueryPartKeepsItsCaseForStoreAndLookupAlike) {
    CFixedString<260> key;
    // Lowering and slash turning stop at the '?': "Hud\Meter.TXT" becomes "hud/meter.txt" while
    // "Mode=Big" stays. Without a query the whole path is changed.
    CAssetManager::NormaliseAssetKey("Hud\\Meter.TXT?Mode=Big", key);
    EXPECT_STREQ(key.c_str(), "hud/meter.txt?Mode=Big");
    CAssetManager::NormaliseAssetKey("A.B\\C", key);
    EXPECT_STREQ(key.c_str(), "a.b/c");

    Pointer<CAsset> stored, found, other;
    Manager().FindAsset("Hud/Meter.TXT?Mode=Big", true, &stored);
    ASSERT_TRUE(stored);  // made, though no file answers the query form
    EXPECT_FALSE(stored->HasData());
    Manager().FindAsset("hud\\meter.txt?Mode=Big", false, &found);
    EXPECT_EQ(found.Get(), stored.Get());
    // "mode=big" differs from the stored query by case alone and is still another key.
    Manager().FindAsset("hud/meter.txt?mode=big", false, &other);
    EXPECT_FALSE(other);
}

TEST_F(AssetTest, MissingPathWithoutCreateLeavesTheOutParameter) {
    WriteFile("kept.txt", TextBytes("kept"));
    Pointer<CAsset> record;
    Manager().FindAsset("kept.txt", true, &record);
    ASSERT_TRUE(record);
    CAsset* before = record.Get();
    // A failed look-up does not clear the pointer passed in. Callers that reuse a pointer must go
    // by the return value, or they would take the old record for the new one.
    EXPECT_FALSE(Manager().FindAsset("absent.txt", false, &record));
    EXPECT_EQ(record.Get(), before);
}

TEST_F(AssetTest, EmptyFileGivesAnEmptyTerminatedContainer) {
    // An empty file counts as loaded, unlike an absent one: there is a container of size 0, and
    // its buffer still has the one zero byte to read.
    WriteFile("empty.txt", {});
    Pointer<CGenericFileContainer> c = Manager().GetGenericFile("empty.txt");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSize(), 0u);
    EXPECT_EQ(c->GetBuffer()[0], '\0');
}

TEST_F(AssetTest, TheTableHoldsAtMost5000Records) {
    std::vector<Pointer<CAsset>> kept;
    kept.reserve(CAssetManager::kTableNodes + 1);
    // The <= makes one record more than the table can hold. kept is needed because a record that
    // nobody holds leaves the table, which would then never fill.
    for (u32 i = 0; i <= CAssetManager::kTableNodes; ++i) {
        Pointer<CAsset> record;
        const std::string path = "many/" + std::to_string(i) + ".txt";
        Manager().FindAsset(path.c_str(), true, &record);
        // The record beyond the limit is still made and handed out; it just gets no place in the
        // table. That is why the count stops at kTableNodes and a later look-up of that last path
        // finds nothing.
        ASSERT_TRUE(record) << path;
        kept.push_back(record);
    }
    EXPECT_EQ(Manager().GetAssetCount(), CAssetManager::kTableNodes);
    Pointer<CAsset> last;
    Manager().FindAsset(("many/" + std::to_string(CAssetManager::kTableNodes) + ".txt").c_str(), false, &last);
    EXPECT_FALSE(last);
    Pointer<CAsset> first;
    Manager().FindAsset("many/0.txt", false, &first);
    // Records already in the table are not pushed out to make room for a new one.
    EXPECT_EQ(first.Get(), kept[0].Get());
}

TEST_F(AssetTest, RecordsTrackTheirLiveCountAndOutliveTheManager) {
    ResourceRegistry::SClassCounts before;
    ResourceRegistry::Instance().GetClassCounts(HashName("CAsset"), before);
    WriteFile("live.txt", TextBytes("live"));
    Pointer<CAsset> a, b;
    Manager().FindAsset("live.txt", true, &a);
    Manager().FindAsset("live2.txt", true, &b);
    ResourceRegistry::SClassCounts now;
    ASSERT_TRUE(ResourceRegistry::Instance().GetClassCounts(HashName("CAsset"), now));
    // Compared as a difference, since other records may have been alive before the test.
    EXPECT_EQ(now.live, before.live + 2);
    // The peak has a lower bound only: an earlier moment with more live records may have set it
    // higher.
    EXPECT_GE(now.peak, before.live + 2);
    b.Reset();
    ResourceRegistry::Instance().GetClassCounts(HashName("CAsset"), now);
    EXPECT_EQ(now.live, before.live + 1);

    // The manager goes first; the record's last release finds no table.
    CAssetManager::Destroy();
    // TearDown will release the generic handler and call Destroy again, so both must work when the
    // manager is already gone.
    EXPECT_FALSE(CAssetManager::Exists());
    a.Reset();
    ResourceRegistry::Instance().GetClassCounts(HashName("CAsset"), now);
    EXPECT_EQ(now.live, before.live);
}

TEST(AssetTypes, RecordsAreClassTestsNotFactories) {
    // The class has type information for IsKindOf, but its name is not in the registry, so it can
    // be neither found nor created by name.
    EXPECT_EQ(TypeRegistry::Find(HashName("CAsset")), nullptr);
    EXPECT_EQ(TypeRegistry::Create("CAsset"), nullptr);
    // IsKindOf also accepts base classes: an asset batch is a CBatch and an archive batch is an
    // IResource, while a record is not a batch.
    EXPECT_TRUE(IsKindOf(&CAssetManager::CAssetBatch::s_TypeInfo, HashName("CAssetManager::CBatch")));
    EXPECT_TRUE(IsKindOf(&CAssetManager::CArchiveBatch::s_TypeInfo, HashName("IResource")));
    EXPECT_FALSE(IsKindOf(&CAsset::s_TypeInfo, HashName("CAssetManager::CBatch")));
    EXPECT_STREQ(CGenericFileContainer::s_TypeInfo.Name(), "CGenericFileContainer");
}

namespace {

// Loads nothing and reads no file: records come and go as fast as they can.
class CNoFileHandler : public CDataAssetHandler {
public:
    CNoFileHandler() { CAssetManager::RegisterHandler(this, 1, "nofile"); }
    void Load(const Pointer<CAsset>&) override {}
};

}  // namespace

TEST_F(AssetTest, LookupsRacingFinalReleasesNeverReviveADeadRecord) {
    Pointer<CNoFileHandler> handler = ResourceRegistry::Instance().Create<CNoFileHandler>(nullptr);
    // Just two paths for four threads, so that they keep meeting on the same records.
    const char* paths[] = {"race/a.nofile", "race/b.nofile"};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                // The path changes every round, and even and odd threads are on opposite ones for
                // the same i: with i = 0, thread 0 takes a and thread 1 takes b.
                const char* path = paths[(i + t) & 1];
                // Declared inside the loop so that it is released every round. That release may be
                // the record's last, just while another thread is looking the same path up.
                Pointer<CAsset> record;
                // Half the threads make and drop records, half look them up.
                Manager().FindAsset(path, t % 2 == 0, &record);
                if (record && std::strcmp(record->GetPath(), path) != 0) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Nothing is left in the table once nobody holds a record.
    EXPECT_EQ(Manager().GetAssetCount(), 0u);
}

// Handlers come and go on one thread while others make records: a record is
// only ever made with a live handler, and the table is never read while a
// handler leaves it.
TEST_F(AssetTest, HandlersReleasedWhileRecordsAreMadeAreNeverHandedOutDead) {
    std::atomic<bool> done{false};
    std::atomic<int> dead{0}, made{0}, started{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < 3; ++t) {
        makers.emplace_back([&] {
            // Each maker reports in before its loop. The main thread waits for all three, or many
            // handlers could come and go before a maker had started.
            started.fetch_add(1);
            while (!done.load()) {
                Pointer<CAsset> record;
                Manager().FindAsset("race/handler.nofile", true, &record);
                // No handler holds the extension at this moment, so no record was made; the maker
                // just tries again.
                if (!record) continue;
                made.fetch_add(1);
                // A count of 0 or less would mean that the record was given a handler already in
                // its final release.
                if (!record->GetHandler() || record->GetHandler()->GetRefCount() <= 0) dead.fetch_add(1);
            }
        });
    }
    while (started.load() < 3) std::this_thread::yield();
    // On a loaded machine the makers may catch no live handler in the first
    // rounds: go on, within a bound, until one of them has.
    for (int i = 0; i < 3000 || (made.load() == 0 && i < 3'000'000); ++i) {
        // Released at the end of each round, so the handler enters and leaves the table thousands
        // of times while the makers look for it. The yield gives them a chance to run while it is
        // registered.
        Pointer<CNoFileHandler> handler = ResourceRegistry::Instance().Create<CNoFileHandler>(nullptr);
        std::this_thread::yield();
    }
    done.store(true);
    for (std::thread& t : makers) t.join();
    EXPECT_EQ(dead.load(), 0);
    EXPECT_GT(made.load(), 0) << "records were made while the handlers lived";
    EXPECT_EQ(CAssetManager::ChooseHandler("a.nofile"), nullptr) << "the last handler has left the table";
}

TEST_F(AssetTest, DataReplacedOnOneThreadIsCopiedWholeOnOthers) {
    // Made without the manager, so no path, handler or table plays a part: the test is about
    // SetData against GetData alone.
    Pointer<CAsset> asset = CAsset::Create();
    auto make = [](u32 n) {
        Pointer<CGenericFileContainer> c = ResourceRegistry::Instance().Create<CGenericFileContainer>(nullptr);
        EXPECT_TRUE(c->AllocBuffer(4));
        std::memcpy(c->Buffer(), &n, 4);
        // The local pointer ends with the lambda, so the returned one is what keeps the container
        // alive until the asset holds it.
        return Pointer<IResource>(c.Get());
    };
    // Set before the readers start, so that null data counts as an error from their first read on.
    asset->SetData(make(0));
    std::atomic<bool> stop{false};
    std::atomic<u32> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Each reader takes its own reference here. It must keep the container alive while
                // the size is read, even when the writer replaces the data at that very moment.
                Pointer<IResource> data = asset->GetData();
                const auto* c = static_cast<const CGenericFileContainer*>(data.Get());
                if (!c || c->GetSize() != 4) bad.fetch_add(1);
            }
        });
    // Each call gives up the asset's reference to the container before it, often the last one, so
    // a reader that copied the pointer without its reference would soon read freed memory.
    for (u32 i = 1; i <= 20000; ++i) asset->SetData(make(i));
    stop.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0u);
}
