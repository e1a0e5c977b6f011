#pragma once

#include "site/lmsitecontext.h"
#include "site/lmsiterouter.h"

#include <QHostAddress>
#include <QSemaphore>

#include <memory>
#include <thread>

class LMHttpListener;
namespace httplib { struct Request; struct Response; }

// The site's HTTP server: the HTTP library accepts connections and answers every request on
// a worker of its pool (the sign-in's password hash takes a while and must not hold up other
// clients, so only a few hashing requests run at once); the router picks the service.
class LMSiteHttpServer final
{
public:
    explicit LMSiteHttpServer(const LMSiteContext &context);
    ~LMSiteHttpServer();
    LMSiteHttpServer(const LMSiteHttpServer &) = delete;
    LMSiteHttpServer &operator=(const LMSiteHttpServer &) = delete;

    // The port listened on, 0 on failure. Serves from then on, on threads of its own.
    quint16 listen(const QHostAddress &address, quint16 port);

    static constexpr int kHashingAtOnce = 2;

private:
    void answer(const httplib::Request &in, httplib::Response &out);

    LMSiteRouter m_router;
    QSemaphore m_hashSlots{kHashingAtOnce};
    std::unique_ptr<LMHttpListener> m_listener;
    std::thread m_thread;
};
