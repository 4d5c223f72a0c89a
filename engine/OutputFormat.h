// How a command prints what it found: a table for a person, JSON or CSV
// (find and get) for a program, or (get only) a plan that apply reads.
#pragma once

enum class OutputFormat { Table, Json, Csv, Plan };
