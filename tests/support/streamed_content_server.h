#pragma once
// A content server on the loopback holding streamed files enciphered with
// their own keys, and the game's content mounts over it: the streamed data,
// its cache and the enciphered mount, with the key store feature they read.
// One key deciphers what Put stores; the other is the wrong one.
#include "game/services/game_storage.h"
#include "storage/crypt/enciphered_format.h"
#include "tests/storage2/nginx_server.h"

#include <filesystem>
#include <string>
#include <vector>

class CStreamedContentServer {
public:
    CStreamedContentServer(const std::filesystem::path& folder, FileSystemManager* fsm)
        : m_server(folder / "nginx"), m_fsm(fsm) {
        IRegistered* feature = new CEncryptionKeyStoreFeature;
        m_registry.RegisterFeature(CEncryptionKeyStoreFeature::kKey, &feature);
        SGameStorageSettings settings;
        settings.tQbtvFolder.Assign((folder / "qbtv").string().c_str());
        settings.tSqlFolder.Assign((folder / "sql").string().c_str());
        settings.tStreamCacheFolder.Assign((folder / "cache").string().c_str());
        settings.tServerA.Assign(m_server.Base().c_str());
        m_bReady = m_server.Running() && m_storage.SetupStorage(m_fsm, 1, settings);
        for (u8 i = 0; i < 16; ++i) {
            key[i] = u8(0x31 + 7 * i);
            counter[i] = u8(i < 12 ? 0x90 + i : 0);
            otherKey[i] = u8(key[i] ^ 0x5a);
        }
    }
    ~CStreamedContentServer() {
        m_storage.Shutdown(m_fsm);
        m_registry.Shutdown();
    }
    CStreamedContentServer(const CStreamedContentServer&) = delete;
    CStreamedContentServer& operator=(const CStreamedContentServer&) = delete;

    // The server answers and the mounts stand.
    bool Ready() const { return m_bReady; }
    // path, under the server's root, holds plain enciphered with the key.
    bool Put(const std::string& path, const std::vector<u8>& plain) {
        std::vector<u8> enciphered;
        if (!Enciphered::Encipher(plain.data(), plain.size(), key, counter, 8, enciphered)) return false;
        m_server.Put(path, std::string(enciphered.begin(), enciphered.end()));
        return true;
    }

    u8 key[16], counter[16], otherKey[16];

private:
    ServiceRegistry m_registry;
    NginxServer m_server;
    FileSystemManager* m_fsm;
    CGameStorage m_storage;
    bool m_bReady = false;
};
