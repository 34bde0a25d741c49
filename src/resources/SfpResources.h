#pragma once
// The program's resource table: strings, menu, dialog templates, icon and bitmaps. The application
// object hands it to the framework, which looks every resource up in it by number.

#include "framework/Resources.h"

const ResourceTable& SfpResources();
