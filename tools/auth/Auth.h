// SPDX-License-Identifier: Apache-2.0
// The users and logins of the camera's services, in one include: the users
// file (AuthUsers.h), HTTP Digest (AuthHttpDigest.h), WS-Security
// UsernameToken with its nonce cache (AuthToken.h), failed-login limits
// (AuthGuard.h) and the hashes they use (AuthCrypto.h).
#pragma once
#include "AuthCrypto.h"
#include "AuthGuard.h"
#include "AuthHttpDigest.h"
#include "AuthToken.h"
#include "AuthUsers.h"
