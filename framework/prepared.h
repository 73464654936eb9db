// Constants a sound routine makes once per setting: kept beside the key they
// were made for (the settings, the rate, the kernel path and whatever else
// they depend on, a struct with a defaulted operator==), and made again by
// the effect's one pure function of the key only when the key differs.
#pragma once

template <class Key, class Constants>
struct Prepared {
    bool made = false;
    Key key{};
    Constants constants{};

    bool holds(const Key& wanted) const { return made && key == wanted; }

    const Constants& of(const Key& wanted, Constants (*make)(const Key&))
    {
        if (!holds(wanted)) {
            constants = make(wanted);
            key = wanted;
            made = true;
        }
        return constants;
    }
};
