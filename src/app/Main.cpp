#include "app/SfpApp.h"
#include "framework/WinApp.h"

// The one application object of the run.
CSfpApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
