#pragma once
// Reading gameplay objects from XML text through the engine's object reader.
#include "core/serial/property_serialiser.h"

#include <memory>
#include <string>
#include <vector>

struct CMessages {
    explicit CMessages(i32 answer = 1) : answer(answer) {}
    i32 Take(const char* m) {
        messages.push_back(m);
        return answer;
    }
    SerialErrorFn Fn() { return SerialErrorFn(this, &CMessages::Take); }
    i32 answer;
    std::vector<std::string> messages;
};

// Parses the text, creates each "Class" element of the root by its type and
// reads its properties (messages of each property go to error), then drops
// the document (the objects must not point into it).
struct CReadObjects {
    explicit CReadObjects(const std::string& text, const SerialErrorFn& error = SerialErrorFn()) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        auto doc = std::make_unique<XmlDocument>();
        doc->parse<0>(buf.data());
        result = 1;
        for (const XmlElement* c = doc->first_node()->first_node("Class"); c; c = c->next_sibling("Class")) {
            IObject* o = TypeRegistry::Create(XmlNode::GetAttributeValue(c, "Type"));
            if (!o) {
                result = 0;
                continue;
            }
            list.PushBack(o);
            if (PropertySerialiser::ReadProperties(o, c, PropertySerialiser::kModeAll, &nested, error) != 1)
                result = 0;
        }
        doc.reset();
        std::fill(buf.begin(), buf.end(), 'X');
    }
    ~CReadObjects() {
        for (IObject* o : list) delete o;
        for (IObject* o : nested) delete o;
    }
    template <typename T>
    T* As(u32 i) {
        return i < list.Count() ? dynamic_cast<T*>(list[i]) : nullptr;
    }
    i32 result = 0;
    ObjectList list;
    ObjectList nested;
};

inline std::string Object(const char* type, const std::string& properties) {
    return std::string("<Class Type=\"") + type + "\">" + properties + "</Class>";
}
inline std::string OneObject(const char* type, const std::string& properties) {
    return "<Doc>" + Object(type, properties) + "</Doc>";
}
inline std::string Property(const char* name, const std::string& text) {
    return std::string("<Property Name=\"") + name + "\">" + text + "</Property>";
}
