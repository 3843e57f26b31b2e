// Push-notification registration and the hidden text field.
#include "core/event/event_manager.h"
#include "shell/app_delegate.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"
#include "platform/window_system.h"

#include <cstring>
#include <vector>

namespace {
// The posted event carries the address of this record, so it has static storage and outlives every
// call that fills it.
SPushTokenRecord s_pushToken = {};

constexpr const char* kKeyPushToken = "userPushToken";
constexpr const char* kKeyRegister = "registerForNotifications";
constexpr const char* kKeyUserOKed = "hasUserOKedPushNotifications";

// Copies exactly the given bytes; the rest of the half is cleared so that no
// byte of an earlier, longer token survives.
void CopyToken(u8 (&half)[32], const u8* bytes, size_t size) {
    // A 20-byte token is copied whole and the last 12 bytes are zeroed; a 40-byte one is cut to
    // its first 32. With size 0 the copy is skipped, so bytes may then be null.
    const size_t n = size < sizeof(half) ? size : sizeof(half);
    if (n) std::memcpy(half, bytes, n);
    std::memset(half + n, 0, sizeof(half) - n);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, two bytes but
// one character.
u32 CharacterCount(const std::string& text) {
    u32 n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// At most max bytes of text, never ending inside a UTF-8 sequence.
size_t CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max) return text.size();
    // text[n] is the first byte left out. If it continues a sequence, the cut moves back to that
    // sequence's lead byte: with max 127 and a three-byte character at 126 to 128, n goes from 127
    // to 126 and the whole character is dropped.
    size_t n = max;
    while (n > 0 && (u8(text[n]) & 0xC0) == 0x80) --n;
    return n;
}
}  // namespace

// ------------------------------------------------------------------- push

void AppDelegate::RequestPushNotifications() {
    Platform::UserDefaults().SetBool(kKeyRegister, true);
    RegisterForPush();
}

void AppDelegate::RegisterForPush() {
    // No push service on Linux: ENGINE_PUSH_TOKEN (hex) stands for the
    // token the service would hand out.
    std::string hex;
    // Both failure paths return before the stored token or the record is touched, so an earlier
    // token stays as it was.
    if (!Platform::GetSetting("ENGINE_PUSH_TOKEN", hex) || hex.empty()) {
        DidFailToRegisterForRemoteNotificationsWithError("no push notification service on this platform");
        return;
    }
    std::vector<u8> token;
    if (!Platform::DecodeHex(hex, token)) {
        DidFailToRegisterForRemoteNotificationsWithError("ENGINE_PUSH_TOKEN is not hexadecimal");
        return;
    }
    DidRegisterForRemoteNotificationsWithDeviceToken(token.data(), u32(token.size()));
}

bool AppDelegate::HasUserOKedPushNotifications() const { return Platform::UserDefaults().GetBool(kKeyUserOKed); }

void AppDelegate::DidRegisterForRemoteNotificationsWithDeviceToken(const u8* token, u32 size) {
    // A null token counts as an empty one, which clears the current half.
    if (!token) size = 0;
    CopyToken(s_pushToken.current, token, size);
    std::vector<u8> previous;
    // The stored token must be read before SetData overwrites it, or previous would just repeat
    // the new token. If nothing is stored, the previous half keeps what it had.
    if (Platform::UserDefaults().GetData(kKeyPushToken, previous))
        CopyToken(s_pushToken.previous, previous.data(), previous.size());
    Platform::UserDefaults().SetData(kKeyPushToken, token, size);
    EventManager::Instance().Post(CEventName("EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED"),
                                  SEventArg::Lasting(kEventArgBlock, &s_pushToken, u32(sizeof(s_pushToken))));
}

void AppDelegate::DidFailToRegisterForRemoteNotificationsWithError(const char* error) {
    Platform::SystemLog("Error in registration for remote notification. Error: %s", error ? error : "");
}

const SPushTokenRecord& AppDelegate::GetPushTokenRecord() { return s_pushToken; }

// ------------------------------------------------------------- text entry

void AppDelegate::RequestTextEntry(i32 kind, const char* initialText, i32 maxLength) {
    AppDelegate* d = Get();
    if (!d) return;
    CTextField& f = d->m_textField;
    // Kind 1 gets the e-mail keyboard and 3 the number pad; kind 2 hides the text but keeps the
    // default keyboard, as does any other value.
    f.keyboardType = kind == 1 ? KeyboardType::kEmailAddress : kind == 3 ? KeyboardType::kNumberPad : KeyboardType::kDefault;
    f.secureTextEntry = kind == 2;
    // Only 1 to 127 replaces the limit: the text buffer holds 127 bytes.
    d->m_uUITextFieldMaxLength = (maxLength >= 1 && maxLength < 128) ? u32(maxLength) : 127u;
    f.text = initialText ? initialText : "";
    d->m_bUITextFieldIsActive = 0;
    // Cleared so that the result of an earlier entry is not taken for this one's.
    d->m_bUITextFieldIsValid = 0;
    d->m_bUITextFieldRequest = 1;
}

bool AppDelegate::IsTextEntryActive() {
    AppDelegate* d = Get();
    // The request flag counts too, so the entry is already active between the request and the
    // start of editing.
    return d && (d->m_bUITextFieldRequest || d->m_bUITextFieldIsActive);
}

bool AppDelegate::IsTextEntryValid() {
    AppDelegate* d = Get();
    return d && d->m_bUITextFieldIsValid;
}

const char* AppDelegate::GetTextEntryText() {
    AppDelegate* d = Get();
    return d ? d->m_szUITextField : "";
}

bool AppDelegate::TextFieldShouldBeginEditing() {
    Platform::SystemLog("textFieldShouldBeginEditing");
    return true;
}

void AppDelegate::TextFieldDidBeginEditing() {
    Platform::SystemLog("textFieldDidBeginEditing");
    PositionTextField();
    m_bUITextFieldIsActive = 1;
}

bool AppDelegate::TextFieldShouldChangeCharacters(u32 location, u32 length, const char*) {
    PositionTextField();
    // Refuses only insertions (length 0) at or past the limit, which is compared with a position
    // in characters. With a limit of 5, inserting at 4 passes and at 5 does not; a deletion has a
    // non-zero length and always passes.
    return !(length == 0 && location >= m_uUITextFieldMaxLength);
}

bool AppDelegate::TextFieldShouldEndEditing() {
    Platform::SystemLog("textFieldShouldEndEditing");
    return true;
}

void AppDelegate::TextFieldDidEndEditing() {
    Platform::SystemLog("textFieldDidEndEditing");
    m_textField.x = m_textField.y = -1.0f;
    m_textField.width = m_textField.height = 0.0f;
    m_bUITextFieldIsActive = 0;
}

bool AppDelegate::TextFieldShouldReturn() {
    // What was typed (a password, perhaps) never goes to the log.
    Platform::SystemLog("textFieldShouldReturn");
    Platform::SystemLog("You entered %u characters", CharacterCount(m_textField.text));
    // One byte is kept back for the terminator written below, and the cut never splits a
    // character.
    const size_t n = CutUtf8(m_textField.text, sizeof(m_szUITextField) - 1);
    std::memcpy(m_szUITextField, m_textField.text.data(), n);
    m_szUITextField[n] = 0;
    // Ends editing only if the field still has the focus; the text is accepted either way.
    if (m_textField.isFirstResponder && TextFieldShouldEndEditing()) {
        m_textField.isFirstResponder = false;
        m_windows.SetTextInput(false);
        TextFieldDidEndEditing();
    }
    // Set last, once the text is copied and terminated, because this flag tells callers that
    // GetTextEntryText holds a result.
    m_bUITextFieldIsValid = 1;
    return true;
}

void AppDelegate::PositionTextField() {
    u32 w = 0, h = 0;
    if (m_pMainViewController) m_pMainViewController->GetTouchscreenDimensions(w, h);
    // For a 1024 by 768 touchscreen this gives x 256, y 384, width 512 and, at the default 17
    // points, height 25.5. Without a view controller, position and width are 0.
    m_textField.x = f32(w / 4);
    m_textField.y = f32(h / 2);
    m_textField.width = f32(w / 2);
    m_textField.height = 1.5f * m_textField.fontPointSize;
}

void AppDelegate::TextFieldInsert(const char* text) {
    if (!m_textField.isFirstResponder || !text || !*text) return;
    // Text is always added at the end, so the character count is the insert position.
    if (TextFieldShouldChangeCharacters(CharacterCount(m_textField.text), 0, text)) m_textField.text += text;
}

void AppDelegate::TextFieldDeleteBackward() {
    if (!m_textField.isFirstResponder || m_textField.text.empty()) return;
    const u32 count = CharacterCount(m_textField.text);
    if (!TextFieldShouldChangeCharacters(count - 1, 1, "")) return;
    // Steps back from the last byte to the lead byte, so that a whole character goes: "aé" (61 C3
    // A9) moves n from 2 to 1 and leaves "a".
    size_t n = m_textField.text.size() - 1;
    while (n > 0 && (u8(m_textField.text[n]) & 0xC0) == 0x80) --n;
    m_textField.text.erase(n);
}

// Ends editing as TextFieldShouldReturn does, but neither copies the text nor sets the valid flag,
// so callers see an entry that stopped without a result.
void AppDelegate::TextFieldCancel() {
    if (!m_textField.isFirstResponder || !TextFieldShouldEndEditing()) return;
    m_textField.isFirstResponder = false;
    m_windows.SetTextInput(false);
    TextFieldDidEndEditing();
}
