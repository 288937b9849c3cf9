#include "platform/curlsetup.h"

#include <curl/curl.h>

#include "platform/strings.h"

namespace plat {

void SetCurlProxy(void* curl, const std::string& server, const std::string& user, const std::string& password) {
    CURL* h = static_cast<CURL*>(curl);
    std::string proxy = Trim(server);
    if (!proxy.empty() && proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
    bool proxyAuth = !proxy.empty() && !user.empty();
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.empty() ? nullptr : "");
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyAuth ? user.c_str() : nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyAuth ? password.c_str() : nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYAUTH,
                     static_cast<long>(proxyAuth ? (CURLAUTH_BASIC | CURLAUTH_DIGEST) : CURLAUTH_BASIC));
}

}  // namespace plat
