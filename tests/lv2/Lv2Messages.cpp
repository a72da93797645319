/*
 * Builds the atom:Object messages that tests put on the plug-in's control port. Each builder fills
 * a fixed record with the object's body and its properties, with keys and types mapped through the
 * caller's UridMap, and objectAtom copies that record byte for byte into an Lv2Atom. The URIDs
 * hold only for a host that shares that map. Values go in unchecked, so a test can send a bad
 * index or NaN.
 */
#include "Lv2Messages.h"

#include "Lv2Ports.h"

#include <lv2/atom/atom.h>

#include <cstdint>

namespace tolvane::test {

namespace {
// The object whose body is `message`, a record laid out as the atom's body.
template <class Message> Lv2Atom objectAtom(UridMap& u, const Message& message) {
    Lv2Atom atom;
    atom.type = u.map(LV2_ATOM__Object);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&message);
    // Copies the whole record, trailing pad included, so it must hold plain data with no pointers.
    atom.body.assign(bytes, bytes + sizeof message);
    return atom;
}
} // namespace

Lv2Atom uiCommand(UridMap& u, int index, float value, bool automate) {
    // An object of three properties, each body padded to 8 bytes.
    struct {
        LV2_Atom_Object_Body body;
        LV2_Atom_Property_Body indexKey;
        std::int32_t indexValue;
        // The first value ends at 8 + 16 + 4 = 28; this pad puts the next key at 32.
        std::int32_t pad1;
        LV2_Atom_Property_Body valueKey;
        float valueValue;
        std::int32_t pad2;
        LV2_Atom_Property_Body automateKey;
        std::int32_t automateValue;
        std::int32_t pad3;
    } message{};
    message.body.otype = u.map(lv2::kCommandUri);
    // The stated size is 4, without the pad; a reader rounds up to 8 to find the next property.
    message.indexKey = {u.map(lv2::kIndexUri), 0, {sizeof(std::int32_t), u.map(LV2_ATOM__Int)}};
    message.indexValue = index;
    message.valueKey = {u.map(lv2::kValueUri), 0, {sizeof(float), u.map(LV2_ATOM__Float)}};
    message.valueValue = value;
    message.automateKey = {u.map(lv2::kAutomateUri), 0, {sizeof(std::int32_t), u.map(LV2_ATOM__Bool)}};
    message.automateValue = automate ? 1 : 0;
    return objectAtom(u, message);
}

// Sends all four properties whatever the kind, giving 8 + 4 * 24 = 104 bytes.
Lv2Atom uiEditorCommand(UridMap& u, lv2::EditorCommand kind, int index, float value, int target) {
    struct {
        LV2_Atom_Object_Body body;
        LV2_Atom_Property_Body kindKey;
        std::int32_t kindValue;
        std::int32_t pad0;
        LV2_Atom_Property_Body indexKey;
        std::int32_t indexValue;
        std::int32_t pad1;
        LV2_Atom_Property_Body valueKey;
        float valueValue;
        std::int32_t pad2;
        LV2_Atom_Property_Body targetKey;
        std::int32_t targetValue;
        std::int32_t pad3;
    } message{};
    const LV2_URID intType = u.map(LV2_ATOM__Int);
    message.body.otype = u.map(lv2::kEditorCommandUri);
    message.kindKey = {u.map(lv2::kKindUri), 0, {sizeof(std::int32_t), intType}};
    // A kind outside the enumerators, such as 99, passes through unchanged.
    message.kindValue = static_cast<std::int32_t>(kind);
    message.indexKey = {u.map(lv2::kIndexUri), 0, {sizeof(std::int32_t), intType}};
    message.indexValue = index;
    message.valueKey = {u.map(lv2::kValueUri), 0, {sizeof(float), u.map(LV2_ATOM__Float)}};
    message.valueValue = value;
    message.targetKey = {u.map(lv2::kTargetUri), 0, {sizeof(std::int32_t), intType}};
    message.targetValue = target;
    return objectAtom(u, message);
}

} // namespace tolvane::test
