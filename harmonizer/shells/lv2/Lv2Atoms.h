// Reading atoms that came from the other side (a host's sequence, the plug-in's snapshot): every size is
// checked against the bytes its container holds before anything inside it is read. The LV2 utilities
// (LV2_ATOM_SEQUENCE_FOREACH, lv2_atom_object_get) trust the sizes they find and cannot be used on them.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>

namespace tolvane::lv2 {

// A size rounded up to the 8-byte steps atoms are laid out in, without overflow.
inline std::uint64_t padded(std::uint32_t size) {
    return (std::uint64_t{size} + 7u) & ~std::uint64_t{7u};
}

// An atom whose header and body lie within `room` bytes from its start.
inline bool atomFits(const LV2_Atom* atom, std::uint64_t room) {
    return atom != nullptr && room >= sizeof(LV2_Atom) && atom->size <= room - sizeof(LV2_Atom);
}

// The whole of an atom read as a value of type Body (an Int's, a Float's): it must be at least that big.
template <class Body> bool holds(const LV2_Atom* atom, LV2_URID type) {
    return atom != nullptr && atom->type == type && atom->size >= sizeof(Body);
}

// Calls visit(event) for each event of the sequence, in order, while it lies wholly inside the sequence's
// size; the first event that does not ends the walk.
template <class Visit> void forEachEvent(const LV2_Atom_Sequence* sequence, Visit&& visit) {
    const std::uint64_t size = sequence->atom.size;
    std::uint64_t at = sizeof(LV2_Atom_Sequence_Body);
    const auto* body = reinterpret_cast<const std::uint8_t*>(&sequence->body);
    while (at <= size && size - at >= sizeof(LV2_Atom_Event)) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + at);
        const std::uint64_t room = size - at - sizeof(LV2_Atom_Event);
        if (event->body.size > room) {
            return;
        }
        visit(*event);
        at += sizeof(LV2_Atom_Event) + padded(event->body.size);
    }
}

// One key looked for among an object's properties, and the first value found for it.
struct PropertyQuery {
    LV2_URID key = 0;
    const LV2_Atom* value = nullptr;
};

// The object's header must lie inside its own size (the caller has checked that size against its
// container). Fills each query with the first property of its key. False, with nothing found, when a
// property runs past the object's end: the object is then taken as a whole or not at all.
inline bool findProperties(const LV2_Atom_Object* object, PropertyQuery* queries, int count) {
    for (int q = 0; q < count; ++q) {
        queries[q].value = nullptr;
    }
    const std::uint64_t size = object->atom.size;
    if (size < sizeof(LV2_Atom_Object_Body)) {
        return false;
    }
    const auto* body = reinterpret_cast<const std::uint8_t*>(&object->body);
    std::uint64_t at = sizeof(LV2_Atom_Object_Body);
    while (at < size) {
        if (size - at < sizeof(LV2_Atom_Property_Body)) {
            break; // trailing padding shorter than a property
        }
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(body + at);
        if (property->value.size > size - at - sizeof(LV2_Atom_Property_Body)) {
            for (int q = 0; q < count; ++q) {
                queries[q].value = nullptr;
            }
            return false;
        }
        for (int q = 0; q < count; ++q) {
            if (queries[q].value == nullptr && queries[q].key == property->key) {
                queries[q].value = &property->value;
            }
        }
        at += sizeof(LV2_Atom_Property_Body) + padded(property->value.size);
    }
    return true;
}

// Calls visit(item) for each item of the tuple while it lies wholly inside the tuple's size.
template <class Visit> void forEachItem(const LV2_Atom* tuple, Visit&& visit) {
    const std::uint64_t size = tuple->size;
    const auto* body = reinterpret_cast<const std::uint8_t*>(tuple + 1);
    std::uint64_t at = 0;
    while (at <= size && size - at >= sizeof(LV2_Atom)) {
        const auto* item = reinterpret_cast<const LV2_Atom*>(body + at);
        if (!atomFits(item, size - at)) {
            return;
        }
        if (!visit(*item)) {
            return;
        }
        at += sizeof(LV2_Atom) + padded(item->size);
    }
}

} // namespace tolvane::lv2
