#pragma once

#include "UStringPointerList.h"

#include <exception>

// Keeps the list inside one BeginUpdate/EndUpdate even when an operation throws.
class TUpdateScope {
public:
    explicit TUpdateScope(TStrings_* Strings) : m_strings(Strings), m_uncaught(std::uncaught_exceptions())
    {
        m_strings->BeginUpdate();
    }
    ~TUpdateScope() noexcept(false)
    {
        if (std::uncaught_exceptions() > m_uncaught) {
            // Already unwinding: a change handler must not turn this into terminate().
            try {
                m_strings->EndUpdate();
            } catch (...) {
            }
        } else {
            m_strings->EndUpdate();
        }
    }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TStrings_* m_strings;
    int m_uncaught;
};
