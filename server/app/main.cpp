#include "ServerOptions.h"

int main(int argc, char **argv)
{
    // The console has no job to run once and end: --batch is refused before this could run.
    return lab::runToolMain(argc, argv, lab::server::toolInfo(), [](const lab::ToolOptions &) {});
}
