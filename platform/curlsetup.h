// libcurl settings that the HTTP and the FTP client share.
#pragma once
#include <string>

namespace plat {

// The proxy of the next transfer on a libcurl easy handle: "host:port" (an HTTP proxy unless
// a scheme is given); "" means a direct connection whatever the environment says. The
// credentials are offered (Basic or Digest) only when a user is given.
void SetCurlProxy(void* curl, const std::string& server, const std::string& user, const std::string& password);

}  // namespace plat
