#pragma once
// The "xml" video descriptor beside a crowd or stage video
// ("Video/NAME/positive/video.xml" and its negative twin): which media file
// of the same folder to play, with its sound, looping and start position.
//
//   <video media="video.webm" audio="video.ogg" loop="true" start="0.5"/>
//
// media: required, a file name in the descriptor's folder ending ".webm" or
// ".mp4"; audio: optional, ".ogg" or ".wav"; loop: "true"/"false"/"1"/"0",
// default false; start: seconds, 0 or more, default 0. Names never leave the
// folder: no "..", no slashes, at most 63 characters.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/xml/xml_value.h"

#include <string>
#include <vector>

struct SVideoDescriptor {
    CFixedString<64> m_media;
    CFixedString<64> m_audio;  // empty: no sound of its own
    bool m_bLoop = false;
    f32 m_fStart = 0.0f;
};

namespace VideoDescriptor {
constexpr size_t kMaxSize = 16 * 1024;

// Reads a descriptor from text; false with the reason (out is left alone).
bool Read(const char* text, size_t size, SVideoDescriptor& out, std::string& error);
// Whether a name may stand for a file of the descriptor's folder.
bool IsPlainFileName(const char* name, const char* const* extensions, u32 extensionCount);
// The root element of one of the small XML documents the video files ship
// (at most maxSize bytes, root named rootName), parsed into doc over a copy
// of the text kept in buffer; null with the reason in error, which names
// the kind of document.
const XmlElement* ParseSmallDocument(const char* text, size_t size, size_t maxSize, const char* kind,
                                     const char* rootName, XmlDocument& doc, std::vector<char>& buffer,
                                     std::string& error);
}  // namespace VideoDescriptor
