#ifndef CORVINA_SEARCH_HASH_H
#define CORVINA_SEARCH_HASH_H

// Module start-up; called once by initializeProgram.
void initializeHash();

#endif
