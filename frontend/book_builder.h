#ifndef CORVINA_FRONTEND_BOOK_BUILDER_H
#define CORVINA_FRONTEND_BOOK_BUILDER_H

#include <cstdint>
#include <cstdio>

// The opening-book builder's single record.
struct BookBuilder {
    FILE* indexFile;
    FILE* moveFile;
    std::int32_t indexRecordCount;
    std::int32_t moveRecordCount;
};

extern BookBuilder bookBuilder;

int initBook(BookBuilder* builder);
int buildBook(BookBuilder* builder, const char* pgnFileName, int plyLimit);
int closeBook(BookBuilder* builder);

#endif
