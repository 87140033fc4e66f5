#ifndef CORVINA_FRONTEND_STARTUP_H
#define CORVINA_FRONTEND_STARTUP_H

// Fills the start-up tables (distances, colorCastlingRights) and
// runs every module initialiser in its fixed order. Runs once, in the main thread,
// before any command is read.
void initializeProgram();

#endif
