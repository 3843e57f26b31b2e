/*
 * Registers two menu option types with the engine's type system, each with a function that makes
 * an instance; the plain one declares no fields, the serialisable one two track addresses.
 */
#include "ui/frontend/demo_track_options.h"

#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"

namespace {
void DeclareDemoTrackRecord(FieldList& l) {
    using C = CDemoTrackSerialisableMenuOption;
    using Url = CFixedString<1024>;
    // Each address passes through its setter, which turns a null pointer into an empty string.
    Attributes::DeclareAccessors<C, Url>(l, "TrackURL_NorthAmerica", &C::GetNorthAmericaUrl, &C::SetNorthAmericaUrl);
    Attributes::DeclareAccessors<C, Url>(l, "TrackURL_Europe", &C::GetEuropeUrl, &C::SetEuropeUrl);
}
}  // namespace

ENGINE_REGISTER_TYPE(CDemoTrackMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CDemoTrackMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDemoTrackSerialisableMenuOption, &CQBLiveSerialisableMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CDemoTrackSerialisableMenuOption>, &DeclareDemoTrackRecord);

CDemoTrackMenuOption::~CDemoTrackMenuOption() = default;
CDemoTrackSerialisableMenuOption::~CDemoTrackSerialisableMenuOption() = default;
