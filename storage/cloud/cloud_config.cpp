/*
 * Holds one parsed XML document per instance and hands its named sections to listeners. Load,
 * LoadText and OnFileArrived all end in Apply, which parses into a new document, replaces the held
 * one only when parsing succeeds, and then calls Deliver for the listeners. RequestOnlineFile
 * either reads a local file at once or registers with the watcher; both routes report back through
 * OnFileArrived or OnFileFailed. The loaded flag says that the last attempt has ended, not that it
 * succeeded.
 */
#include "storage/cloud/cloud_config.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/service/service_registry.h"
#include "core/xml/xml_parse.h"
#include "storage/fs/file_stream.h"

#include <algorithm>
#include <cstring>

CloudConfig::CloudConfig(const char* name) : m_sName(name ? name : "CloudConfig") {
    // The list never moves: listeners added later, from inside a game heap,
    // would otherwise leave it in memory that is gone when this is destroyed.
    m_aListeners.reserve(kMaxListeners);
}

CloudConfig::~CloudConfig() {
    // The watcher's file entries hold a plain pointer to this receiver, so they must go before the
    // object does. A watcher that is set has to be alive at this point.
    if (m_pWatcher) m_pWatcher->RemoveReceiver(this);
}

const RegistryTypeInfo CloudConfigRef_featureTypeInfo{"CloudConfigRef_featureTypeInfo"};
const RegistryTypeInfo KillswitchConfigRef_featureTypeInfo{"KillswitchConfigRef_featureTypeInfo"};

namespace {
bool RegisterOne(ServiceRegistry& registry, const RegistryTypeInfo& key, CloudConfig& config) {
    // The feature only refers to the configuration, so deleting it after a refused registration
    // leaves the instance itself untouched.
    IRegistered* feature = new CloudConfigFeatures::CFeature(config);
    if (registry.RegisterFeature(key, &feature)) return true;
    delete feature;
    return false;
}
}  // namespace

bool CloudConfigFeatures::Register(ServiceRegistry& registry) {
    // Both results are stored before they are combined, so a refused first key does not keep the
    // second from being registered.
    const bool main = RegisterOne(registry, CloudConfigRef_featureTypeInfo, CloudConfig::Main());
    const bool kill = RegisterOne(registry, KillswitchConfigRef_featureTypeInfo, CloudConfig::Killswitches());
    return main && kill;
}

CloudConfig* CloudConfigFeatures::Find(const RegistryTypeInfo& key) {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    // The cast gives null both for a key without a feature and for a feature of another type, so
    // the two cases look the same to the caller.
    auto* f = registry ? dynamic_cast<CloudConfigFeatures::CFeature*>(registry->GetFeature(key)) : nullptr;
    return f ? &f->Config() : nullptr;
}

CloudConfig& CloudConfig::Main() {
    static CloudConfig config("CloudConfig");
    return config;
}

CloudConfig& CloudConfig::Killswitches() {
    static CloudConfig config("KillswitchConfig");
    return config;
}

const XmlElement* CloudConfig::GetElement(const char* key) const {
    if (!m_pDocument || !key) return nullptr;
    // With <root><a>1</a></root>, "a" finds the child, while "root" finds no such child and falls
    // through to the top level, giving the root itself. The pointer returned lasts until the next
    // document is applied.
    const XmlElement* root = m_pDocument->doc.first_node();
    if (root)
        if (const XmlElement* e = root->first_node(key)) return e;
    return m_pDocument->doc.first_node(key);
}

const XmlElement* CloudConfig::GetRoot() const { return m_pDocument ? m_pDocument->doc.first_node() : nullptr; }

const char* CloudConfig::GetValue(const char* key) const {
    const XmlElement* e = GetElement(key);
    return e ? e->value() : nullptr;
}

void CloudConfig::Deliver(const SListener& l) const {
    const XmlElement* e = GetElement(l.key.c_str());
    // A section missing from a new document causes no call, so its listener is not told that the
    // section has gone.
    if (!e) return;
    if (l.value)
        l.listener->OnCloudConfigValue(e->value());
    else
        l.listener->OnCloudConfigChanged(e);
}

bool CloudConfig::AddListener(ICloudConfigListener* listener, const char* key, bool valueListener) {
    // The count limit keeps push_back within the reserved space. Duplicates are not looked for:
    // the same listener and key added twice are told twice.
    if (!listener || !key || std::strlen(key) > kMaxKeyLength || m_aListeners.size() >= kMaxListeners) return false;
    m_aListeners.push_back({listener, key, valueListener});
    if (m_pDocument) Deliver(m_aListeners.back());
    return true;
}

void CloudConfig::RemoveListener(ICloudConfigListener* listener, const char* key) {
    if (!key) return;
    for (size_t i = 0; i < m_aListeners.size(); ++i) {
        // Only the first match goes, so a pair added twice needs two removals.
        if (m_aListeners[i].listener == listener && m_aListeners[i].key == key) {
            m_aListeners.erase(m_aListeners.begin() + long(i));
            return;
        }
    }
}

bool CloudConfig::Apply(const char* text, u64 size, const char* name) {
    // The parser gets its own writable, zero-terminated copy of the text, kept beside the tree so
    // that both are freed together.
    auto doc = std::make_unique<SDocument>();
    doc->text.assign(text, text + size);
    doc->text.push_back('\0');
    char* start = doc->text.data();
    // A UTF-8 byte order mark is stepped over; a text of just those three bytes leaves the parser
    // an empty string.
    if (size >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) start += 3;
    try {
        Xml::Parse(doc->doc, start);
    } catch (...) {
        Log::Print(1, "CloudConfig", "%s: %s is malformed XML\n", m_sName.c_str(), name);
        m_bLoaded = true;
        return false;
    }
    // The swap comes before the deliveries, so a listener that calls GetValue already reads the
    // new document. It also frees the old one, and with it every element handed out earlier.
    m_pDocument = std::move(doc);
    // A listener may add or remove listeners while it is told, and destroy
    // them: walk a copy, telling each one only while it is still listed.
    const std::vector<SListener> listeners = m_aListeners;
    for (const SListener& l : listeners) {
        // The comparison uses the pointer and key without touching the listener, which may already
        // be destroyed. One added during the round is not in the copy, but AddListener has told it
        // already.
        const bool listed = std::any_of(m_aListeners.begin(), m_aListeners.end(), [&](const SListener& now) {
            return now.listener == l.listener && now.key == l.key;
        });
        if (listed) Deliver(l);
    }
    m_bLoaded = true;
    return true;
}

bool CloudConfig::LoadText(const char* text, u64 size, const char* name) {
    m_bLoaded = false;
    return Apply(text ? text : "", text ? size : 0, name ? name : "");
}

bool CloudConfig::Load(const char* path) {
    m_bLoaded = false;
    FileBuffer file;
    // A failed read leaves any document held before in place and calls no listener.
    if (!path || file.Load(path) != 0) {
        m_bLoaded = true;  // a missing file is an empty configuration
        return false;
    }
    return Apply(reinterpret_cast<const char*>(file.GetData()), file.GetSize(), path);
}

void CloudConfig::SetUseLocalCloudConfig(bool local, const char* folder) {
    m_bUseLocal = local;
    m_sLocalFolder = folder ? folder : "";
}

void CloudConfig::RequestOnlineFile(const CFixedString<260>& name, const char* triggerEvent, u32) {
    m_bLoaded = false;
    m_sOnlineFile = name.c_str();
    Log::Print(1, "CloudConfig", "Preparing to download online file %s\n", name.c_str());
    if (m_bUseLocal) {
        // Folder "cfg" and file "a.xml" give "cfg/a.xml"; without a folder the name alone is the
        // path. This route finishes before the function returns.
        const std::string path = m_sLocalFolder.empty() ? m_sOnlineFile : m_sLocalFolder + "/" + m_sOnlineFile;
        FileBuffer file;
        if (file.Load(path.c_str()) == 0)
            OnFileArrived(name.c_str(), file.GetData(), file.GetSize());
        else
            OnFileFailed(name.c_str(), DOWNLOAD_NOT_FOUND);
        return;
    }
    // A missing watcher or a refused name is reported like a failed download, so the loaded flag
    // is set and the event still posted.
    if (!m_pWatcher || !m_pWatcher->RequestFile(name.c_str(), this, triggerEvent))
        OnFileFailed(name.c_str(), DOWNLOAD_BAD_PATH);
}

void CloudConfig::OnFileArrived(const char* name, const u8* data, u64 size) {
    // A file that is not XML was named by Apply; the document held stays.
    if (Apply(reinterpret_cast<const char*>(data), size, name))
        Log::Print(1, "CloudConfig", "Downloaded online file %s, download was successful\n", name);
    // Posted for malformed XML too: the event marks the end of the attempt, and a handler cannot
    // take it as proof of a new document.
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_FILE_DOWNLOADED"), EventArgNone);
}

void CloudConfig::OnFileFailed(const char* name, u32 error) {
    Log::Print(1, "CloudConfig", "Tried to download online file %s, error was %u\n", name, error);
    m_bLoaded = true;  // what was held stays in use
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_FILE_DOWNLOADED"), EventArgNone);
}
