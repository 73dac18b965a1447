// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/HostLookup.h"

#include <QByteArray>

#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>

namespace {
// Looks up a host name without blocking: getaddrinfo_a does the work in the background and a timer
// asks every 20 ms whether it is over. start() hands over a request on the heap, check() turns the
// result into one address or an error and calls Done, and abort() gives up without calling it. An
// object follows one lookup at a time; requests that cannot be cancelled move to a list shared by
// all objects.
constexpr int POLL_MS = 20;

// The request and what it points to live together: the library's thread
// writes into them until the lookup is over.
struct Request
{
    gaicb control{};
    addrinfo hints{};
    QByteArray name;
};
// requestOf() casts a gaicb pointer back to its Request, which holds only while control is the
// first member.
static_assert(offsetof(Request, control) == 0);

Request *requestOf(gaicb *control)
{
    return reinterpret_cast<Request *>(control);
}

void release(Request *request)
{
    if (request->control.ar_result)
        freeaddrinfo(request->control.ar_result);
    delete request;
}

// Lookups given up while the library still wrote into them: kept here
// until it is done with them, then freed, so that none is lost.
std::vector<Request *> &abandoned()
{
    static std::vector<Request *> requests;
    return requests;
}

// Runs at each start(), so an abandoned request is freed by a later lookup of any HostLookup.
void releaseFinished()
{
    std::erase_if(abandoned(), [](Request *request) {
        if (gai_error(&request->control) == EAI_INPROGRESS)
            return false;
        release(request);
        return true;
    });
}
} // namespace

HostLookup::HostLookup(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(POLL_MS);
    m_poll.callOnTimeout(this, &HostLookup::check);
}

HostLookup::~HostLookup()
{
    abort();
}

bool HostLookup::isAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.constData(), buffer) == 1 || inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

// A lookup still running is dropped first, and its Done is not called.
void HostLookup::start(const QString &host, Done done)
{
    abort();
    releaseFinished();
    auto *request = new Request;
    request->name = host.toUtf8();
    request->hints.ai_family = AF_UNSPEC;
    request->hints.ai_socktype = SOCK_STREAM;
    request->control.ar_name = request->name.constData();
    request->control.ar_request = &request->hints;
    gaicb *list[] = {&request->control};
    const int rc = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
    // Done runs before start() returns here, so the caller must be ready for an answer during the
    // call.
    if (rc != 0) {
        delete request;
        done(QString(), QString::fromLocal8Bit(gai_strerror(rc)));
        return;
    }
    m_request = &request->control;
    m_done = std::move(done);
    m_poll.start();
}

void HostLookup::abort()
{
    m_poll.stop();
    if (!m_request)
        return;
    Request *request = requestOf(m_request);
    m_request = nullptr;
    m_done = nullptr;
    // If the request cannot be cancelled, the library may still write into it, and freeing it now
    // would corrupt memory. Otherwise it is cancelled or already finished, and release() also
    // frees any result.
    if (gai_cancel(&request->control) == EAI_NOTCANCELED)
        abandoned().push_back(request);
    else
        release(request);
}

void HostLookup::check()
{
    if (!m_request)
        return;
    const int rc = gai_error(m_request);
    if (rc == EAI_INPROGRESS)
        return;
    m_poll.stop();
    Request *request = requestOf(m_request);
    m_request = nullptr;
    QString address;
    QString error;
    if (rc != 0) {
        error = QString::fromLocal8Bit(gai_strerror(rc));
    } else {
        char text[INET6_ADDRSTRLEN] = {};
        for (int family : {AF_INET, AF_INET6}) {
            for (const addrinfo *each = request->control.ar_result; each && address.isEmpty(); each = each->ai_next) {
                if (each->ai_family != family)
                    continue;
                const void *raw = family == AF_INET
                    ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(each->ai_addr)->sin_addr)
                    : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(each->ai_addr)->sin6_addr);
                if (inet_ntop(family, raw, text, sizeof text))
                    address = QString::fromLatin1(text);
            }
        }
        if (address.isEmpty())
            error = QStringLiteral("no address");
    }
    release(request);
    // The members are cleared before the call, so the callback can start another lookup on this
    // object without its new state being overwritten afterwards.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(address, error);
}
