// The database built-ins of the page language.
#pragma once

struct Data;

Data* DBCreate(const Data* dbname);
