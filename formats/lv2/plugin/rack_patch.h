// The rack as the plug-in and its UI pass it over atom ports: patch:Get asks
// for it, and a patch:Set of the rack property carries its text as a string.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>

#include "formats/lv2/plugin/lv2_ports.h"

struct RackPatchUrids {
    LV2_URID atomString = 0;
    LV2_URID atomUrid = 0;
    LV2_URID atomObject = 0;
    LV2_URID atomBlank = 0;
    LV2_URID patchSet = 0;
    LV2_URID patchGet = 0;
    LV2_URID patchProperty = 0;
    LV2_URID patchValue = 0;
    LV2_URID rack = 0;
};

inline RackPatchUrids mapRackPatchUrids(LV2_URID_Map &map) {
    auto id = [&](const char *uri) { return map.map(map.handle, uri); };
    return {id(LV2_ATOM__String), id(LV2_ATOM__URID),   id(LV2_ATOM__Object),   id(LV2_ATOM__Blank),
            id(LV2_PATCH__Set),   id(LV2_PATCH__Get),   id(LV2_PATCH__property), id(LV2_PATCH__value),
            id(std::string(kRackPropertyUri).c_str())};
}

// The object an atom is, or null when it is none.
inline const LV2_Atom_Object *patchObject(const LV2_Atom *atom, const RackPatchUrids &u) {
    if (atom->type != u.atomObject && atom->type != u.atomBlank) return nullptr;
    return reinterpret_cast<const LV2_Atom_Object *>(atom);
}

// The string atom a patch:Set of the rack property carries, or null for any
// other object.
inline const LV2_Atom *rackOfPatchSet(const LV2_Atom_Object *object, const RackPatchUrids &u) {
    if (object->body.otype != u.patchSet) return nullptr;
    const LV2_Atom *property = nullptr;
    const LV2_Atom *value = nullptr;
    lv2_atom_object_get(object, u.patchProperty, &property, u.patchValue, &value, 0);
    if (property == nullptr || property->type != u.atomUrid ||
        reinterpret_cast<const LV2_Atom_URID *>(property)->body != u.rack) {
        return nullptr;
    }
    return value != nullptr && value->type == u.atomString ? value : nullptr;
}

// A patch:Set of the rack with its text, at the forge's position; 0 when the
// forge ran out of room (it writes nothing past its buffer).
inline LV2_Atom_Forge_Ref forgeRackSet(LV2_Atom_Forge &forge, const RackPatchUrids &u, const char *text, uint32_t size) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&forge, &object, 0, u.patchSet);
    lv2_atom_forge_key(&forge, u.patchProperty);
    lv2_atom_forge_urid(&forge, u.rack);
    lv2_atom_forge_key(&forge, u.patchValue);
    const LV2_Atom_Forge_Ref written = lv2_atom_forge_string(&forge, text, size);
    lv2_atom_forge_pop(&forge, &object);
    return written;
}
