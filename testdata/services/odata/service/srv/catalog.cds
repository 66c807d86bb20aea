using kestrava from '../db/schema';

service CatalogService {
  entity Books   as projection on kestrava.Books;
  entity Authors as projection on kestrava.Authors;
}
