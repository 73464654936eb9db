// The cases of a constants key: each field changed alone makes the
// constants again, and the same key again does not.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "prepared.h"

// `base` with `change` made to it: one field.
template <class Key, class Change>
Key changed(Key base, Change change)
{
    change(base);
    return base;
}

template <class Key>
struct KeyCase {
    const char* field;  // the one field in which `key` differs from the base
    Key key;
};

namespace keycases {
inline int made;

template <class Key, class Constants, Constants (*make)(const Key&)>
Constants counted(const Key& key)
{
    ++made;
    return make(key);
}
}  // namespace keycases

// The bytes of constants without padding, compared whole.
template <class Constants>
bool sameBytes(const Constants& a, const Constants& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs one Prepared through base, each case and base again, and checks what
// each was made for against constants made afresh.
template <class Key, class Constants, Constants (*make)(const Key&)>
void expectMadeForEveryKey(const Key& base, const std::vector<KeyCase<Key>>& cases,
                           bool (*same)(const Constants&, const Constants&) = sameBytes<Constants>)
{
    Prepared<Key, Constants> prepared;
    const auto use = [&](const Key& key, const char* what, int remade) {
        const int before = keycases::made;
        const Constants& got = prepared.of(key, keycases::counted<Key, Constants, make>);
        EXPECT_EQ(keycases::made - before, remade) << what;
        const Constants fresh = make(key);
        EXPECT_TRUE(same(got, fresh)) << what;
    };
    use(base, "first", 1);
    use(base, "unchanged", 0);
    for (const KeyCase<Key>& c : cases) {
        ASSERT_FALSE(c.key == base) << c.field;
        use(c.key, c.field, 1);
        use(c.key, c.field, 0);
        use(base, c.field, 1);
    }
}
