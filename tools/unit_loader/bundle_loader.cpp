/*
 * Turns a bundle directory into an open library and a pointer to its factory function. The
 * property list comes first, because it names both the library file and the factory; the library
 * is opened only once the component's three codes and its factory name have been found. `bundle`
 * is filled step by step, so after a failure it can hold part of the values. The library handle
 * stays in it, and bundleSymbol uses that handle for later lookups.
 */
#include "tools/unit_loader/bundle_loader.h"

#include <dlfcn.h>
#include <plist/plist.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// A missing key and a value of another type both give an empty string, so callers need a single
// test for either.
std::string stringOf(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
    char *value = nullptr;
    plist_get_string_val(node, &value);
    std::string result = value != nullptr ? value : "";
    // libplist hands out a copy that the caller must free; `result` has its own by now.
    free(value);
    return result;
}

}  // namespace

// The casts keep a byte above 0x7F from becoming a negative number when the code is put together.
// On a wrong length `code` is left untouched.
bool fourCharCode(const std::string &text, OSType &code) {
    if (text.size() != 4) return false;
    code = AU_FOUR_CC(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]),
                      static_cast<unsigned char>(text[2]), static_cast<unsigned char>(text[3]));
    return true;
}

bool loadBundle(const std::string &bundleDir, LoadedBundle &bundle, std::string &error) {
    const std::string plistPath = bundleDir + "/Contents/Info.plist";
    std::ifstream file(plistPath, std::ios::binary);
    if (!file) {
        error = "cannot read " + plistPath;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    plist_t rootNode = nullptr;
    plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &rootNode);
    // Frees the whole tree on every return below. The nodes taken from it are borrowed, which is
    // why stringOf copies their text.
    PlistPtr root(rootNode, &plist_free);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        error = plistPath + " is not a property list";
        return false;
    }
    const std::string executable = stringOf(plist_dict_get_item(root.get(), "CFBundleExecutable"));
    plist_t components = plist_dict_get_item(root.get(), "AudioComponents");
    if (executable.empty() || components == nullptr ||
        plist_get_node_type(components) != PLIST_ARRAY || plist_array_get_size(components) == 0) {
        error = plistPath + " names no executable or no audio component";
        return false;
    }
    // Only the first component is used; further ones in the array are ignored.
    plist_t component = plist_array_get_item(components, 0);
    bundle.bundleDir = bundleDir;
    bundle.factoryName = stringOf(plist_dict_get_item(component, "factoryFunction"));
    bundle.name = stringOf(plist_dict_get_item(component, "name"));
    // An absent code arrives as an empty string and fails the length test. The component's name is
    // not tested and may be empty.
    if (!fourCharCode(stringOf(plist_dict_get_item(component, "type")),
                      bundle.description.componentType) ||
        !fourCharCode(stringOf(plist_dict_get_item(component, "subtype")),
                      bundle.description.componentSubType) ||
        !fourCharCode(stringOf(plist_dict_get_item(component, "manufacturer")),
                      bundle.description.componentManufacturer) ||
        bundle.factoryName.empty()) {
        error = plistPath + " has an incomplete audio component description";
        return false;
    }
    bundle.libraryPath = bundleDir + "/Contents/Linux/" + executable;
    // RTLD_NOW resolves the library's functions at once, so a missing one is reported here and not
    // in the middle of a render; RTLD_LOCAL keeps its symbols out of the lookups of libraries
    // loaded later.
    bundle.library = dlopen(bundle.libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (bundle.library == nullptr) {
        // dlerror() clears its message when called, so it is called once and kept.
        const char *reason = dlerror();
        error = "cannot load " + bundle.libraryPath + ": " + (reason != nullptr ? reason : "?");
        return false;
    }
    bundle.factory = reinterpret_cast<AudioComponentFactoryFunction>(
        dlsym(bundle.library, bundle.factoryName.c_str()));
    if (bundle.factory == nullptr) {
        error = bundle.libraryPath + " does not export " + bundle.factoryName;
        return false;
    }
    return true;
}

void *bundleSymbol(const LoadedBundle &bundle, const char *name) {
    // On Linux a null handle means RTLD_DEFAULT: without this test dlsym would search what the
    // process has already loaded instead of finding nothing.
    return bundle.library != nullptr ? dlsym(bundle.library, name) : nullptr;
}
