#pragma once
// The cloud configuration: one XML document whose sections reach the
// listeners registered under their names, at once when a document is held
// and again for every new one. The kill switches are a second instance of
// the same class. Documents come from local files or, through the file
// watcher, online; every delivery happens on the thread that applies the
// document (the game loop for online files).
#include "core/service/service_registry.h"
#include "core/xml/xml_value.h"
#include "storage/cloud/file_watcher.h"

#include <memory>
#include <string>
#include <vector>

class ServiceRegistry;
struct RegistryTypeInfo;

class ICloudConfigListener {
public:
    virtual ~ICloudConfigListener() = default;
    // The section's element; null never comes.
    virtual void OnCloudConfigChanged(const XmlElement* element) = 0;
    // For value listeners: the section's text value.
    virtual void OnCloudConfigValue(const char* /*value*/) {}
};

class CloudConfig : public IFileWatcherReceiver {
public:
    static constexpr u32 kMaxListeners = 128;
    static constexpr u32 kMaxKeyLength = 127;

    explicit CloudConfig(const char* name = "CloudConfig");
    ~CloudConfig() override;

    // The two instances of the game.
    static CloudConfig& Main();
    static CloudConfig& Killswitches();

    // False past 128 listeners or for a key longer than 127 characters.
    bool AddListener(ICloudConfigListener* listener, const char* key, bool valueListener = false);
    void RemoveListener(ICloudConfigListener* listener, const char* key);
    u32 GetListenerCount() const { return u32(m_aListeners.size()); }

    // Reads a document. A file that cannot be read counts as loaded and
    // empty (no listener called); malformed XML keeps the old document.
    bool Load(const char* path);
    bool LoadText(const char* text, u64 size, const char* name);
    bool IsLoaded() const { return m_bLoaded; }

    // The element of that name (root's child first, then top level), or null.
    const XmlElement* GetElement(const char* key) const;
    // Its text value, or null.
    const char* GetValue(const char* key) const;
    // The document's root element, or null without a document.
    const XmlElement* GetRoot() const;

    // Asks the watcher for an online file, applied when it arrives. With
    // the local setting, the file is read from the local folder instead.
    void SetWatcher(FileWatcher* watcher) { m_pWatcher = watcher; }
    void RequestOnlineFile(const CFixedString<260>& name, const char* triggerEvent, u32 flags);
    void SetUseLocalCloudConfig(bool local, const char* folder);

    // Watcher deliveries.
    void OnFileArrived(const char* name, const u8* data, u64 size) override;
    void OnFileFailed(const char* name, u32 error) override;

private:
    struct SListener {
        ICloudConfigListener* listener;
        std::string key;
        bool value;
    };
    struct SDocument {
        std::vector<char> text;
        XmlDocument doc;
    };
    void Deliver(const SListener& l) const;
    bool Apply(const char* text, u64 size, const char* name);

    std::string m_sName;
    std::vector<SListener> m_aListeners;
    std::unique_ptr<SDocument> m_pDocument;
    bool m_bLoaded = false;
    FileWatcher* m_pWatcher = nullptr;
    std::string m_sOnlineFile;
    bool m_bUseLocal = false;
    std::string m_sLocalFolder;
};

using KillswitchConfig = CloudConfig;

extern const RegistryTypeInfo CloudConfigRef_featureTypeInfo;
extern const RegistryTypeInfo KillswitchConfigRef_featureTypeInfo;

namespace CloudConfigFeatures {
// What the registry holds under either key: a reference to one of the two
// instances, which live for the whole run. The game's own feature rows
// derive from it, so a lookup finds the instance whoever registered it.
class CFeature : public IRegistered {
public:
    explicit CFeature(CloudConfig& config) : m_rConfig(config) {}
    CloudConfig& Config() const { return m_rConfig; }

private:
    CloudConfig& m_rConfig;
};
// Registers the game's two instances as features under their keys; false
// when either registration fails (a key already taken).
bool Register(ServiceRegistry& registry);
// The instance registered under the key, or null.
CloudConfig* Find(const RegistryTypeInfo& key);
}  // namespace CloudConfigFeatures
