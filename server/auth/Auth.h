// SPDX-License-Identifier: Apache-2.0
// The users and logins of the camera's services, in one include: the users
// file (Users.h), HTTP Digest (HttpDigest.h), WS-Security
// UsernameToken with its nonce cache (Token.h), failed-login limits
// (Guard.h) and the hashes they use (Crypto.h).
#pragma once
#include "auth/Crypto.h"
#include "auth/Guard.h"
#include "auth/HttpDigest.h"
#include "auth/Token.h"
#include "auth/Users.h"
