/*
 * Copies a delivered configuration section into strings of its own, attributes and child elements
 * in one flat list that both look-ups search by name.
 */
#include "game/services/feature_stand_in.h"

#include <cstring>

void CSectionStandIn::OnCloudConfigChanged(const XmlElement* element) {
    // A null delivery keeps the previous section and is not counted.
    if (!element) return;
    ++m_uDeliveries;
    m_sSection.assign(element->name(), element->name_size());
    m_aPairs.clear();
    for (auto* a = element->first_attribute(); a; a = a->next_attribute())
        m_aPairs.push_back({std::string(a->name(), a->name_size()), std::string(a->value(), a->value_size()), true});
    for (auto* c = element->first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element)
            m_aPairs.push_back({std::string(c->name(), c->name_size()), std::string(c->value(), c->value_size()), false});
}

// The first match wins; the pointer holds only until the next delivery clears the list.
const char* CSectionStandIn::GetAttribute(const char* name) const {
    for (const SPair& p : m_aPairs)
        if (p.attribute && name && p.name == name) return p.value.c_str();
    return nullptr;
}

const char* CSectionStandIn::GetChildValue(const char* name) const {
    for (const SPair& p : m_aPairs)
        if (!p.attribute && name && p.name == name) return p.value.c_str();
    return nullptr;
}
