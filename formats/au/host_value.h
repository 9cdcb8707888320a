// Reference-counted values the component hands to hosts (the class-information
// dictionary, the editor's bundle location and class name, the preset name).
// The layout is the contract: a host reads the fields directly and gives its
// reference back through the value's own release function, so it needs no
// symbol of the component beyond the factory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum HostValueKind {
    HostValueKindString = 1,
    HostValueKindNumber = 2,
    HostValueKindDictionary = 3,
    HostValueKindURL = 4,
} HostValueKind;

typedef struct HostValue HostValue;
struct HostValue {
    uint32_t kind;
    const HostValue *(*retain)(const HostValue *value);
    void (*release)(const HostValue *value);
};

typedef struct HostString {
    HostValue base;
    const char *utf8;  // NUL-terminated
    size_t length;     // bytes, without the NUL
} HostString;

typedef struct HostNumber {
    HostValue base;
    int64_t value;
} HostNumber;

typedef struct HostDictionary {
    HostValue base;
    size_t count;
    const HostString *const *keys;
    const HostValue *const *values;
} HostDictionary;

typedef struct HostURL {
    HostValue base;
    const char *path;  // a file-system path, NUL-terminated
} HostURL;

typedef const HostValue *HostValueRef;
typedef const HostString *HostStringRef;
typedef const HostDictionary *HostDictionaryRef;
typedef const HostURL *HostURLRef;

static inline void HostValueRelease(const void *value) {
    if (value != NULL) ((const HostValue *)value)->release((const HostValue *)value);
}

static inline const HostValue *HostValueRetain(const void *value) {
    return value != NULL ? ((const HostValue *)value)->retain((const HostValue *)value) : NULL;
}

static inline const HostValue *HostDictionaryGet(const HostValue *dict, const char *key) {
    if (dict == NULL || dict->kind != HostValueKindDictionary) return NULL;
    const HostDictionary *d = (const HostDictionary *)dict;
    for (size_t i = 0; i < d->count; ++i) {
        const char *a = d->keys[i]->utf8;
        const char *b = key;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b) return d->values[i];
    }
    return NULL;
}

#ifdef __cplusplus
}  // extern "C"
#endif
