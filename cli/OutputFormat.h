// How a command prints what it found: a table for a person, JSON or CSV
// (find only) for a program.
#pragma once

enum class OutputFormat { Table, Json, Csv };
