// Compiled entities brought by archives, and requests matched against them
// under the running archive's mount prefix.
#include "tests/storage/asset_fixture.h"

namespace {

// Loads archives that carry a compiled entity and checks when registered requests are matched with
// it and what they are told. Load mounts an archive under a prefix and waits; with resolve set,
// the batch also runs the matching pass. A request stays pending until a pass finds its entity
// under that archive's prefix, then gets one OnResolved call. The recording request copies what it
// is told, so the tests can compare it after the pass. Later requests delete themselves or
// unregister another from inside that call, which the pass must survive.
class CRecordingRequest : public CCompiledEntityRequest {
public:
    void OnResolved(SCompiledEntityMatch& match) override {
        ++resolved;
        componentCount = match.componentCount;
        childCount = match.childCount;
        for (u32 i = 0; i < match.componentCount; ++i) {
            paths.push_back(match.componentPaths[i].c_str());
            names.push_back(match.componentNames[i].c_str());
            assets.push_back(match.assets[i]);
        }
        for (u32 i = 0; i < match.childCount; ++i) children.push_back(match.childNames[i].c_str());
        // The component is named "Meter", so this look-up must ignore case. It gives null for an
        // unknown name, which a std::string cannot be built from, hence the empty text instead.
        const char* meter = match.FindComponentPath("METER");
        meterPath = meter ? meter : "";
    }
    int resolved = 0;
    u32 componentCount = 0, childCount = 0;
    std::vector<std::string> paths, names, children;
    std::vector<Pointer<CAsset>> assets;
    std::string meterPath;
};

// OnMatch is a plain function without an object, so its results go to statics. They outlive a
// single test, which is why the count is reset before use.
int s_callbackCalls = 0;
u32 s_callbackUser = 0;
void OnMatch(SCompiledEntityMatch&, u32 user) {
    ++s_callbackCalls;
    s_callbackUser = user;
}

// HudRoot has two children, Meter and EntitiesX, and Meter has the child Star. Of Meter's two
// components, the first names a file that the tests put in the archive and the second one that
// they do not, so a single match shows both a found and an absent asset.
std::vector<u8> HudEntityFile() {
    Cent::SSourceNode root;
    root.name = "HudRoot";
    Cent::SSourceNode meter;
    meter.name = "Meter";
    meter.components = {{"meter.txt", "Meter", 3}, {"missing.txt", "Missing", 4}};
    Cent::SSourceNode star;
    star.name = "Star";
    star.second = "second";
    star.third = "third";
    meter.children.push_back(star);
    Cent::SSourceNode nine;
    // Nine characters, like "Entities/", but with X in place of the slash. Code that cut nine
    // characters without looking at the last would leave nothing of this name.
    nine.name = "EntitiesX";
    root.children = {meter, nine};
    std::vector<u8> bytes;
    Cent::Encode(root, bytes);
    return bytes;
}

class EntityTest : public AssetTest {
protected:
    // The caller must hold the returned batch for as long as its records are needed. Once it is
    // dropped, the entity could leave the table before a later pass looks for it.
    CBatchPtr Load(const char* archive, const char* prefix, bool resolve) {
        Pointer<CAssetManager::CArchiveBatch> batch = Manager().LoadBatch(archive, 0, prefix, resolve);
        batch->Wait();
        EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED) << archive;
        return CBatchPtr(batch.Get());
    }
};

}  // namespace

TEST_F(EntityTest, RequestsMatchEntitiesOfTheirArchivesPrefix) {
    WriteFar("far/hud.far", {{"hud.cent", HudEntityFile(), false}, {"meter.txt", TextBytes("meter"), false}});
    WriteFar("far/menu.far", {{"menu.txt", TextBytes("menu"), false}});
    WriteFar("far/hud2.far", {{"extra.txt", TextBytes("extra"), false}});

    CRecordingRequest request;
    s_callbackCalls = 0;
    // The stored name gets a forward slash but keeps its "Entities/" part. The entity itself is
    // just "Meter", so the match has to look past that part.
    request.Register("Entities\\Meter", &OnMatch, 9);
    CRecordingRequest nine;
    nine.Register("EntitiesX", nullptr, 0);
    EXPECT_STREQ(request.GetName(), "Entities/Meter");

    // Brought under "hud/", but the pass of this batch does not resolve.
    CBatchPtr hud = Load("far/hud.far", "hud/", false);
    EXPECT_TRUE(request.IsPending());
    Pointer<CAsset> centRecord;
    Manager().FindAsset("hud/hud.cent", false, &centRecord);
    ASSERT_TRUE(centRecord);
    EXPECT_EQ(centRecord->GetTag(), 16);

    // Another prefix: the entity's scope differs, nothing matches.
    CBatchPtr menu = Load("far/menu.far", "menu/", true);
    EXPECT_TRUE(request.IsPending());
    EXPECT_EQ(request.resolved, 0);

    // An archive under the same prefix runs the pass: matched.
    CBatchPtr hud2 = Load("far/hud2.far", "hud/", true);
    // hud2.far brings no entity of its own: the match comes from the batch loaded first, which is
    // still held in hud.
    EXPECT_FALSE(request.IsPending());
    EXPECT_EQ(request.resolved, 1);
    EXPECT_EQ(s_callbackCalls, 1);
    EXPECT_EQ(s_callbackUser, 9u);
    ASSERT_EQ(request.componentCount, 2u);
    // The paths carry the mount prefix, so "meter.txt" under "hud/" becomes "hud/meter.txt". The
    // absent file gets its full path too.
    EXPECT_EQ(request.paths, (std::vector<std::string>{"hud/meter.txt", "hud/missing.txt"}));
    EXPECT_EQ(request.names, (std::vector<std::string>{"Meter", "Missing"}));
    ASSERT_TRUE(request.assets[0]);
    // The record bears the tag of the component that names it, 3 in HudEntityFile.
    EXPECT_EQ(request.assets[0]->GetTag(), 3);
    // An absent asset leaves its entry null and does not hold back the match.
    EXPECT_FALSE(request.assets[1]);
    EXPECT_EQ(request.meterPath, "hud/meter.txt");
    // Only the direct children of the matched entity are listed: Star, and not Meter's sibling
    // EntitiesX.
    EXPECT_EQ(request.children, (std::vector<std::string>{"Star"}));
    // A 9-character name keeps its whole text.
    EXPECT_EQ(nine.resolved, 1);

    // Resolved requests are not called again.
    CBatchPtr again = Load("far/hud2.far", "hud/", true);
    EXPECT_EQ(request.resolved, 1);
    EXPECT_EQ(s_callbackCalls, 1);
}

TEST_F(EntityTest, ADamagedEntityFileLoadsEmptyAndNeverMatches) {
    std::vector<u8> bad = HudEntityFile();
    // The low byte comes first, so the length 8 ("HudRoot" and its zero) turns into 255.
    bad[0] = 0xFF;  // the root name's length now runs past the file
    const u32 before = CCompiledEntity::GetLoadedCount();
    WriteFar("far/bad.far", {{"bad.cent", bad, false}});
    CRecordingRequest request;
    request.Register("Meter", nullptr, 0);
    CBatchPtr batch = Load("far/bad.far", "", true);
    // Damage does not fail the batch, as Load expects STATE_LOADED. The record and its data exist,
    // but the entity is not counted as loaded.
    EXPECT_EQ(CCompiledEntity::GetLoadedCount(), before);
    EXPECT_TRUE(request.IsPending());
    Pointer<CAsset> record;
    Manager().FindAsset("bad.cent", false, &record);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->HasData());
    auto* entity = static_cast<CCompiledEntity*>(record->GetData().Get());
    EXPECT_EQ(entity->GetParseStatus(), Cent::EStatus::Truncated);
    EXPECT_EQ(entity->GetRoot().name, nullptr);
    // Unregister ends the pending state as well, so IsPending() being false does not by itself
    // mean that a request was matched.
    request.Unregister();
    EXPECT_FALSE(request.IsPending());
}

namespace {

// Owners commonly let go of requests from the request's own callback.
class CReactingRequest : public CRecordingRequest {
public:
    void OnResolved(SCompiledEntityMatch& match) override {
        // The recording comes first because it writes to this object's members. The deletion must
        // stay last, since nothing of the object may be touched after it.
        CRecordingRequest::OnResolved(match);
        if (unregisterOther) unregisterOther->Unregister();
        if (deleteSelf) delete this;
    }
    CCompiledEntityRequest* unregisterOther = nullptr;
    bool deleteSelf = false;
};

int s_deletedResolved = 0;

class CCountingSelfDeleting : public CReactingRequest {
public:
    // The object is gone before the test can ask it anything, so its count is carried out through
    // a static.
    ~CCountingSelfDeleting() override { s_deletedResolved += resolved; }
};

}  // namespace

TEST_F(EntityTest, ARequestsCallbackMayDropItselfOrUnregisterAnother) {
    WriteFar("far/hud.far", {{"hud.cent", HudEntityFile(), false}, {"meter.txt", TextBytes("meter"), false}});
    s_deletedResolved = 0;
    // Has to come from new, as it deletes itself in its callback. The test must not use this
    // pointer after Load.
    auto* once = new CCountingSelfDeleting;
    once->deleteSelf = true;
    CReactingRequest first;
    CRecordingRequest dropped;
    CRecordingRequest last;
    // The order of registration matters: first must have its turn before dropped, or it could not
    // take dropped out in time.
    once->Register("Meter", nullptr, 0);
    first.Register("Meter", nullptr, 0);
    dropped.Register("Meter", nullptr, 0);
    last.Register("Meter", nullptr, 0);
    first.unregisterOther = &dropped;

    CBatchPtr hud = Load("far/hud.far", "", true);
    EXPECT_EQ(s_deletedResolved, 1);
    EXPECT_EQ(first.resolved, 1);
    EXPECT_EQ(dropped.resolved, 0);  // unregistered before its turn
    EXPECT_FALSE(dropped.IsPending());
    EXPECT_EQ(last.resolved, 1);     // the pass goes on past it
    EXPECT_FALSE(last.IsPending());
    EXPECT_EQ(CCompiledEntityRequest::GetPendingCount(), 0u);
}
