#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "common/CancellationToken.h"
#include "updates/AppUpdateRequest.h"

// The transport of the update service as the controller sees it: posts one request to the check
// endpoint (event false) or the event endpoint (event true) and returns the answer's body.
// Throws AppUpdateFailure, AppUpdateTransportError or AppUpdateCancelled.
class AppUpdatePosting {
  public:
    virtual ~AppUpdatePosting() = default;
    virtual QCoro::Task<QByteArray> post(AppUpdateRequest request, bool event,
                                         common::CancellationToken cancel = {}) = 0;
};
