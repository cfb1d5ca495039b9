#pragma once

#include "BlockSlabs.h"

#include <new>
#include <type_traits>
#include <utility>
#include <variant>

namespace MarkdownEngine {

// A variant case kept behind one pointer, so that a large, rare case does
// not make every value of the variant as large as itself. The kinds read it
// as the payload itself through their as<Case>(); a copy copies the payload.
// The empty payload (a code span without a language, say) is held as no
// pointer at all, so a common case that is nearly always empty costs no
// allocation. A box made during a parse lies in the parse's slabs
// (BlockSlabs::placeInParse): the parse makes thousands of fences, links and
// HTML spans, and one heap allocation apiece, freed one by one with the
// document, cost more than placing them.
template <typename Payload> class BoxedPayload {
public:
    BoxedPayload(Payload payload)
        : m_payload(payload == Payload{} ? nullptr : boxed(std::move(payload)))
    {
    }
    BoxedPayload(const BoxedPayload& other)
        : m_payload(other.m_payload ? boxed(Payload(*other.m_payload)) : nullptr)
    {
    }
    BoxedPayload(BoxedPayload&& other) noexcept
        : m_payload(std::exchange(other.m_payload, nullptr))
    {
    }
    BoxedPayload& operator=(const BoxedPayload& other)
    {
        if (this != &other)
            *this = BoxedPayload(other);
        return *this;
    }
    BoxedPayload& operator=(BoxedPayload&& other) noexcept
    {
        std::swap(m_payload, other.m_payload);
        return *this;
    }
    ~BoxedPayload() { unbox(m_payload); }

    const Payload& get() const
    {
        static const Payload empty{};
        return m_payload ? *m_payload : empty;
    }

    // For the owner's own updates (moving positions).
    Payload& edit()
    {
        if (!m_payload)
            m_payload = boxed(Payload{});
        return *m_payload;
    }

    friend bool operator==(const BoxedPayload& a, const BoxedPayload& b) { return a.get() == b.get(); }

private:
    static Payload* boxed(Payload&& payload)
    {
        static_assert(alignof(Payload) <= BlockSlabs::objectAlignment);
        void* place = BlockSlabs::placeInParse(sizeof(Payload));
        try {
            return new (place) Payload(std::move(payload));
        } catch (...) {
            BlockSlabs::release(place);
            throw;
        }
    }
    static void unbox(Payload* payload)
    {
        if (!payload)
            return;
        payload->~Payload();
        BlockSlabs::release(payload);
    }

    Payload* m_payload;
};

// A variant some of whose cases are boxed: is<Case>() and as<Case>() read a
// boxed case as its payload, so that callers never see how a case is held.
template <typename... Held> struct BoxingVariant : std::variant<Held...> {
    using std::variant<Held...>::variant;

    template <typename Case>
    using HeldAs = std::conditional_t<(std::is_same_v<Held, BoxedPayload<Case>> || ...), BoxedPayload<Case>, Case>;

    template <typename Case> bool is() const { return std::holds_alternative<HeldAs<Case>>(*this); }
    template <typename Case> const Case* as() const
    {
        if constexpr (std::is_same_v<HeldAs<Case>, Case>) {
            return std::get_if<Case>(this);
        } else {
            const BoxedPayload<Case>* held = std::get_if<BoxedPayload<Case>>(this);
            return held ? &held->get() : nullptr;
        }
    }
};

} // namespace MarkdownEngine
