/*
 * Builds the set of shared parts handed to windows and views. A context starts without a session,
 * and withSession puts one on a copy, leaving the original unchanged.
 */
#include "ui/Kit/ViewContext.h"

#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "ui/Kit/WindowRegistry.h"

#include <QtGlobal>

ViewContext::ViewContext(std::shared_ptr<platform::Prompts> prompts, std::shared_ptr<UserDefaults> defaults,
                         WindowRegistry& windows)
    : prompts_(std::move(prompts)), defaults_(std::move(defaults)), windows_(&windows) {}

ViewContext ViewContext::withSession(TessarineSession& session) const {
    ViewContext context(*this);
    context.session_ = &session;
    return context;
}

bool ViewContext::hasSession() const {
    return !session_.isNull();
}

TessarineSession& ViewContext::session() const {
    // A QPointer reads null both when no session was ever set and after the session was destroyed.
    if (session_.isNull())
        qFatal("A view that reads a session was given a view context without one");
    return *session_;
}
