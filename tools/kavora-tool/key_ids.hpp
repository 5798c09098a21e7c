#pragma once
// Key ids of the keys and signatures the release commands handle, and the key this build trusts.

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "encoding/base64.hpp"
#include "signing/minisign_keys.hpp"
#include "update/format/minisign.hpp"

namespace kavora::tool {

// The development key's public-key file (its comment line stands in for the real one).
inline constexpr std::string_view developmentKeyFile = "development key\n" KAVORA_DEVELOPMENT_KEY_LINE "\n";

// The key id of a public key in the update settings' form (base64 of the key file); nothing when it is none.
inline std::optional<std::string> publicKeyId(std::string_view wrapped) {
    const auto text = encoding::decodeBase64(wrapped);
    if (!text) return std::nullopt;
    const auto key = update::parseMinisignPublicKey(std::string(text->begin(), text->end()));
    if (!key) return std::nullopt;
    return update::keyIdText(key->keyId);
}

// The key id of the key that made a signature in the manifest's form; nothing when it is no signature.
inline std::optional<std::string> signatureKeyId(std::string_view wrapped) {
    const auto text = encoding::decodeBase64(wrapped);
    if (!text) return std::nullopt;
    const auto signature = update::parseMinisignSignature(std::string(text->begin(), text->end()));
    if (!signature) return std::nullopt;
    return update::keyIdText(signature->keyId);
}

// Whether `key` is the development key, whose secret half is in the repository for anyone to read.
inline bool isDevelopmentKey(const update::MinisignPublicKey& key) {
    const auto development = update::parseMinisignPublicKey(developmentKeyFile);
    return development && key.keyId == development->keyId && key.key == development->key;
}

// Whether this build trusts the development key.
inline bool buildTrustsDevelopmentKey() {
    const auto text = encoding::decodeBase64(config::appConfig().updater.updatePublicKey);
    if (!text) return false;
    const auto trusted = update::parseMinisignPublicKey(std::string(text->begin(), text->end()));
    return trusted && isDevelopmentKey(*trusted);
}

}  // namespace kavora::tool
