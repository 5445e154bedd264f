// The session's lock for the calls that work on a session beside its member functions (the
// running-text spell check, the session's contents and shortcuts). They keep to the session's
// rules: readers share the lock, calls that change the session hold it alone, and a call on
// the thread that holds it alone passes through.
//
// Under `read`, the session's reading members (spell, suggest, ...) may be called: a shared
// hold inside a shared hold of the same thread passes through, also while a writer waits; a
// member that changes the session throws std::logic_error there (it would wait for itself).
// Under `write`, every member may be called (they pass through).
#pragma once

#include <utility>

#include "nlp/latin/latin_nlp_session.hpp"

namespace zyn::nlp {

class SessionLockAccess {
  public:
    template <class Function>
    static decltype(auto) read(const LatinNlpSession& session, Function&& function) {
        const LatinNlpSession::ReadLock lock(session);
        return std::forward<Function>(function)();
    }

    template <class Function>
    static decltype(auto) write(LatinNlpSession& session, Function&& function) {
        const LatinNlpSession::WriteLock lock(session);
        return std::forward<Function>(function)();
    }
};

}  // namespace zyn::nlp
