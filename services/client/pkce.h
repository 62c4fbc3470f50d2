// The proof key of an authorization-code sign-in (S256) and its state value.
#pragma once

#include <string>
#include <string_view>

namespace services::Pkce {

// Starts libsodium (once; it reads the system's randomness): call at start-up, so the first
// sign-in does not pay for it on the main thread.
void Init();
// 43 characters of base64url from 32 random bytes.
std::string MakeVerifier();
// base64url (no padding) of the SHA-256 of `verifier`.
std::string Challenge(std::string_view verifier);
// A fresh random state value, 22 base64url characters.
std::string MakeState();
// Compares without leaking where two values differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace services::Pkce
