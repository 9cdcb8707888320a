/*
 * Builds the reference-counted values handed to a host. newBox gives each value a count of one and
 * function pointers matching its type, so a holder can retain and release it without knowing the
 * box behind it. The last release frees the box with what it owns and lowers gLiveValues.
 * Dictionaries own further values, so they swap in a release of their own that lets go of their
 * keys and values first.
 */
#include "formats/au/host_value_make.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace {

std::atomic<int64_t> gLiveValues{0};

// Each value is a standard-layout box whose first member is the public record,
// so the pointer a host holds converts back to the box. Storage the record
// points to is owned by the box and freed with it.
template <typename Public>
struct Box {
    Public value;
    std::atomic<int32_t> references;
    char *text;                     // string bytes or URL path
    const HostString **keys;        // dictionary only
    const HostValue **values;       // dictionary only
};

template <typename Public>
Box<Public> *boxOf(const HostValue *value) {
    // The cast holds only while the record is the box's first member and the HostValue base is the
    // record's first, so all three share one address.
    static_assert(std::is_standard_layout_v<Box<Public>>);
    return reinterpret_cast<Box<Public> *>(const_cast<HostValue *>(value));
}

template <typename Public>
const HostValue *retainBox(const HostValue *value) {
    boxOf<Public>(value)->references.fetch_add(1);
    return value;
}

template <typename Public>
void releaseBox(const HostValue *value) {
    Box<Public> *box = boxOf<Public>(value);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (box->references.fetch_sub(1) != 1) return;
    // Numbers leave text null from newBox's zeroing, and deleting null does nothing.
    delete[] box->text;
    delete box;
    gLiveValues.fetch_sub(1);
}

template <typename Public>
Box<Public> *newBox(HostValueKind kind) {
    auto *box = new Box<Public>{};
    box->references.store(1);
    box->value.base.kind = kind;
    box->value.base.retain = &retainBox<Public>;
    box->value.base.release = &releaseBox<Public>;
    gLiveValues.fetch_add(1);
    return box;
}

char *copyText(std::string_view text) {
    // One byte more than the text for the terminator: "Default" takes 8 bytes, while the string's
    // length stays 7.
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void releaseDictionary(const HostValue *value) {
    Box<HostDictionary> *box = boxOf<HostDictionary>(value);
    if (box->references.fetch_sub(1) != 1) return;
    for (size_t i = 0; i < box->value.count; ++i) {
        // Drops the dictionary's reference only; a value the host retained separately lives on.
        HostValueRelease(box->keys[i]);
        HostValueRelease(box->values[i]);
    }
    delete[] box->keys;
    delete[] box->values;
    delete box;
    gLiveValues.fetch_sub(1);
}

}  // namespace

HostStringRef makeHostString(std::string_view text) {
    auto *box = newBox<HostString>(HostValueKindString);
    box->text = copyText(text);
    box->value.utf8 = box->text;
    box->value.length = text.size();
    return &box->value;
}

const HostNumber *makeHostNumber(int64_t value) {
    auto *box = newBox<HostNumber>(HostValueKindNumber);
    box->value.value = value;
    return &box->value;
}

HostURLRef makeHostURL(std::string_view path) {
    auto *box = newBox<HostURL>(HostValueKindURL);
    box->text = copyText(path);
    box->value.path = box->text;
    return &box->value;
}

HostDictionaryRef makeHostDictionary(
    const std::vector<std::pair<std::string_view, HostValueRef>> &entries) {
    auto *box = newBox<HostDictionary>(HostValueKindDictionary);
    // releaseBox would free the box but leave the two arrays and their contents behind.
    box->value.base.release = &releaseDictionary;
    box->keys = new const HostString *[entries.size()];
    box->values = new const HostValue *[entries.size()];
    for (size_t i = 0; i < entries.size(); ++i) {
        box->keys[i] = makeHostString(entries[i].first);
        // Stored without a retain, as the caller's reference moves in. The key above is a fresh
        // string, so a dictionary of 5 entries with new values adds 11 to gLiveValues.
        box->values[i] = entries[i].second;
    }
    box->value.count = entries.size();
    box->value.keys = box->keys;
    box->value.values = box->values;
    return &box->value;
}

int64_t liveHostValueCount() { return gLiveValues.load(); }
