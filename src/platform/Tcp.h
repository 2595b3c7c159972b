#pragma once
// TCP over POSIX sockets: the client (TLS on demand), the listener, their errors and the socket
// address helpers, in one include for the code that uses them together.

#include "platform/SocketAddress.h"
#include "platform/TcpClient.h"
#include "platform/TcpError.h"
#include "platform/TcpListener.h"
#include "platform/Tls.h"
