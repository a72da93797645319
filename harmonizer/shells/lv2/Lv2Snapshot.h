// A snapshot from the plug-in as the UI reads it from the bytes a host hands to its port_event: every size
// checked against what holds it (Lv2Atoms.h). A snapshot with a property running past its object is not
// read at all; its names end at the first that does not fit their tuple.
#pragma once

#include "CorinParams.h"
#include "Lv2Atoms.h"
#include "Lv2Ports.h"

#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvane::lv2 {

struct SnapshotUrids {
    LV2_URID object, snapshot, values, names, preset, level, intType, floatType, vector, tuple, string;
    LV2_URID editorScale, trackedNote, heardKey;
};

inline SnapshotUrids mapSnapshotUrids(LV2_URID_Map& map) {
    auto id = [&](const char* uri) { return map.map(map.handle, uri); };
    return {id(LV2_ATOM__Object), id(kSnapshotUri),    id(kValuesUri),       id(kNamesUri),
            id(kPresetUri),       id(kLevelUri),       id(LV2_ATOM__Int),    id(LV2_ATOM__Float),
            id(LV2_ATOM__Vector), id(LV2_ATOM__Tuple), id(LV2_ATOM__String), id(kEditorScaleUri),
            id(kTrackedNoteUri),  id(kHeardKeyUri)};
}

// Points into the host's bytes, valid while they are; null for what the snapshot does not carry whole.
struct SnapshotView {
    const std::int32_t* preset = nullptr;
    const float* values = nullptr; // kNumCorinParams of them
    // The names' tuple items in order; an item that is no string has a null text.
    struct Name {
        const char* text = nullptr;
        std::size_t length = 0;
    } names[kNumCorinPrograms];
    int nameCount = 0;
    const std::int32_t* level = nullptr;
    const std::int32_t* editorScale = nullptr;
    const float* trackedNote = nullptr;
    const std::int32_t* heardKey = nullptr;
};

inline bool readSnapshot(const void* buffer, std::uint32_t size, const SnapshotUrids& u, SnapshotView& view) {
    view = SnapshotView{};
    const auto* atom = static_cast<const LV2_Atom*>(buffer);
    if (!atomFits(atom, size) || atom->type != u.object || atom->size < sizeof(LV2_Atom_Object_Body)) {
        return false;
    }
    const auto* object = static_cast<const LV2_Atom_Object*>(buffer);
    if (object->body.otype != u.snapshot) {
        return false;
    }
    PropertyQuery found[] = {{u.values},      {u.names},       {u.preset},  {u.level},
                             {u.editorScale}, {u.trackedNote}, {u.heardKey}};
    if (!findProperties(object, found, 7)) {
        return false;
    }
    const LV2_Atom* values = found[0].value;
    const LV2_Atom* names = found[1].value;
    if (holds<std::int32_t>(found[2].value, u.intType)) {
        view.preset = &reinterpret_cast<const LV2_Atom_Int*>(found[2].value)->body;
    }
    if (holds<std::int32_t>(found[3].value, u.intType)) {
        view.level = &reinterpret_cast<const LV2_Atom_Int*>(found[3].value)->body;
    }
    if (holds<std::int32_t>(found[4].value, u.intType)) {
        view.editorScale = &reinterpret_cast<const LV2_Atom_Int*>(found[4].value)->body;
    }
    if (holds<float>(found[5].value, u.floatType)) {
        view.trackedNote = &reinterpret_cast<const LV2_Atom_Float*>(found[5].value)->body;
    }
    if (holds<std::int32_t>(found[6].value, u.intType)) {
        view.heardKey = &reinterpret_cast<const LV2_Atom_Int*>(found[6].value)->body;
    }
    if (values != nullptr && values->type == u.vector && values->size >= sizeof(LV2_Atom_Vector_Body)) {
        const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(values);
        const std::uint32_t count = (vector->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
        if (vector->body.child_type == u.floatType && vector->body.child_size == sizeof(float) &&
            count == static_cast<std::uint32_t>(kNumCorinParams)) {
            view.values = reinterpret_cast<const float*>(vector + 1);
        }
    }
    if (names != nullptr && names->type == u.tuple) {
        forEachItem(names, [&](const LV2_Atom& name) {
            if (view.nameCount >= kNumCorinPrograms) {
                return false;
            }
            SnapshotView::Name& n = view.names[view.nameCount++];
            if (name.type == u.string && name.size > 0) {
                n.text = static_cast<const char*>(LV2_ATOM_BODY_CONST(&name));
                n.length = strnlen(n.text, name.size);
            }
            return true;
        });
    }
    return true;
}

} // namespace tolvane::lv2
