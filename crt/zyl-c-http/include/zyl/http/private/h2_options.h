// HTTP/2 settings and connection options live beside the connect options.
#pragma once

#include "zyl/http/connection.h"
#include "zyl/http/private/connection_impl.h"
