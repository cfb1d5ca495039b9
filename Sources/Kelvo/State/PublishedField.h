#pragma once

#include <utility>

namespace Kelvo {

// Whether a new value of a published field equals the one it holds; a type
// whose equal values still mean a new event overloads it.
template <typename Value> bool isSameValue(const Value& a, const Value& b)
{
    return a == b;
}

} // namespace Kelvo

// Declares a published field: a getter, a setter that announces a real
// change (an equal value changes nothing and says nothing) before assigning,
// and the field's change signal. The class declares `aboutToChange` and
// `<name>Changed` signals.
#define KELVO_PUBLISHED(Type, name, Setter, initial)                                                                   \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void Setter(Type value)                                                                                            \
    {                                                                                                                  \
        if (isSameValue(m_##name, value))                                                                              \
            return;                                                                                                    \
        emit aboutToChange();                                                                                          \
        m_##name = std::move(value);                                                                                   \
        emit name##Changed();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name = initial;
