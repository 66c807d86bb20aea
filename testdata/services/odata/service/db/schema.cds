namespace kestrava;

entity Books {
  key ID    : Integer;
  title     : String(100);
  author    : String(100);
  price     : Decimal(9, 2);
  published : Date;
  note      : String(200);
}

entity Authors {
  key ID : Integer;
  name   : String(100);
}
