// Stored-password encoding shared by both programs.
// New values are encrypted (libsodium secretbox) under a random per-user key kept in a 0600 file
// beside the registry file, and stored as "$qp1$" + URL-safe Base64 of nonce and box. "$" lies
// outside the Base64 alphabet, so such a text is never taken for the old scrambled form, which is
// still read (never written).
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

class ECredentialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// QnbkConfigFolder() + "credentials.key"
std::string DefaultCredentialKeyFile();

// "" for ""; otherwise the protected form, a different text on every call. The key file is
// created (0600, folder made when missing) on first use. Throws ECredentialError when the key
// cannot be read or made, so a password is never silently stored as nothing.
std::string EncodePassword(std::string_view password);
std::string EncodePassword(std::string_view password, const std::string& keyFile);

// The password of a stored text: protected form or old scrambled form. "" for "" and for any
// text that cannot be read back (wrong key, no key file, tampered, truncated, bad Base64).
// Never throws and never creates the key file.
std::string DecodePassword(std::string_view stored);
std::string DecodePassword(std::string_view stored, const std::string& keyFile);

// True when the text carries the protected form's prefix.
bool IsProtectedPassword(std::string_view stored);

// The old keyless form: Base64, swap letter case, Base64, swap letter case. Only for reading
// old values and for making such values in tests; the programs never store it.
std::string ScramblePassword(std::string_view password);
// Reads the old form back; CR and LF are ignored. False (out "") when it is no valid form.
bool UnscramblePassword(std::string_view stored, std::string& password);

// Swaps the case of ASCII letters in place.
void SwapLetterCase(std::string& text);

}  // namespace plat
