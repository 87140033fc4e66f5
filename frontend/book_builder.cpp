#include "frontend/book_builder.h"

BookBuilder bookBuilder{};

// The book build is not written yet: each step succeeds without doing anything.
int initBook(BookBuilder* builder)
{
    builder->indexRecordCount = 0;
    builder->moveRecordCount = 0;
    return 0;
}

int buildBook(BookBuilder*, const char*, int)
{
    return 0;
}

int closeBook(BookBuilder*)
{
    return 0;
}
