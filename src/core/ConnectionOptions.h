#pragma once
// What the command line asks of the connection.

#include <string>

struct ConnectionOptions {
    bool resourceNamed = false;  // "-a": connect to `resource` without a search
    std::string resource;        // upper case, as VISA's resource names are written
    bool askAlways = false;      // "-n": no identity filter, and always let the user choose
    bool reset = false;          // "-r": reset the card when its session opens
};
